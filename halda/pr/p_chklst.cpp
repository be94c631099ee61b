// The chklst process on the process-loop template (see p_chklst.h). State: the store, the copy of
// what the file holds and the page variables below, the process's own; the shared context while
// the page is shown.
#include "p_chklst.h"

#include <cstring>

#include "c_declar.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "menu.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum ChklstState : int32_t { CHKLST_HIDDEN = 1, CHKLST_SHOWN = 2, CHKLST_CREATED = 3 };

constexpr int32_t kContextX = 100, kContextY = 0, kContextWidth = 220, kContextHeight = 217;

ChecklistImage g_image;
ChecklistImage g_written;   // the stored form of the store as last written (or read at start)
ChecklistImage g_form;      // the stored form about to be written
ChklstPage g_page;
DisplayContext* g_dc = nullptr;

// Writes the store's stored form; a failed write is tried again after the next key.
void save()
{
    chklstStoredForm(g_image, g_page, g_form);
    if (chklstSave(g_form)) g_written = g_form;
}

// Every change goes to the file with the key that made it, so a power-off with the page shown
// loses nothing the pilot entered; a key that changed no stored text, count or run position
// writes nothing.
void saveChanges()
{
    chklstStoredForm(g_image, g_page, g_form);
    if (std::memcmp(&g_form, &g_written, sizeof g_form) != 0 && chklstSave(g_form)) g_written = g_form;
}

void sendBank(const G2Process& self)
{
    ChklstSoftkey bank[4];
    chklstBank(g_page, bank);
    for (uint8_t i = 0; i < 4; ++i) {
        sendSoftkey(self.pid, static_cast<uint8_t>(i + 1), bank[i].code, bank[i].state, bank[i].label);
    }
}

void draw() { chklstDraw(g_dc, g_image, g_page); }

void start(G2Process& self)
{
    chklstLoad(g_image);
    g_written = g_image;
    g_page = ChklstPage{};
    self.state = CHKLST_HIDDEN;
}

void open(G2Process& self)
{
    // Without the shared context (the keys behind this opening have shown another page, or the
    // unit stops) the page stays hidden.
    g_dc = gfxLockSharedContext(kContextX, kContextY, kContextWidth, kContextHeight);
    if (!g_dc) return;
    sendBank(self);
    menuHide();
    draw();
    self.state = CHKLST_SHOWN;
}

void leave(G2Process& self)
{
    save();
    gfxUnlockSharedContext(g_dc);
    g_dc = nullptr;
    self.state = CHKLST_HIDDEN;
}

bool isPageKey(uint8_t key)
{
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    return global != 0;
}

void shownKey(G2Process& self, uint8_t key)
{
    if (key == KEY_PAGE_CHK) {
        sendBank(self);
        draw();
        return;
    }
    if (key == KEY_INFO || key == KEY_DIRECT) {
        leave(self);
        sendReturnFocus(self.pid, key == KEY_INFO ? PAGE_INFO : PAGE_DIRECT);
        return;
    }
    if (isPageKey(key)) {
        leave(self);
        return;
    }
    const uint32_t effect = chklstKey(g_image, g_page, key);
    if (effect & CHKLST_BAD_VIEW) {
        g2pReportUnexpectedAnswer(self.pid, g_page.view);
        return;
    }
    if (effect & CHKLST_BANK) sendBank(self);
    if (effect & CHKLST_DRAW) draw();
    if (effect & CHKLST_WRITE) save();
    else saveChanges();
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    switch (self.state) {
    case CHKLST_CREATED:
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self);
        return G2_CONSUMED;
    case CHKLST_HIDDEN:
        if (signal != SIG_KEY || record[kSignalPayload] != KEY_PAGE_CHK) return G2_DISCARDED;
        open(self);
        return G2_CONSUMED;
    case CHKLST_SHOWN:
        if (signal != SIG_KEY) return G2_DISCARDED;
        shownKey(self, record[kSignalPayload]);
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

void reset(G2Process&)
{
    g_page = ChklstPage{};
    g_dc = nullptr;
}

const G2ProcessDef kChklstDef{TASK_CHKLST, CHKLST_CREATED, nullptr, 0, dispatch, reset};

}  // namespace

G2Process chklstProc{&kChklstDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(chklst, chklstProc)

ChklstView chklstView() { return {chklstProc.state, g_page}; }

const ChecklistImage& chklstImage() { return g_image; }

// The side menu (see menu.h). State: the owner name and the menu record, under the semaphore
// "MENU"; the visible flag is CTX_RMENU's own.
#include "menu.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "bounded_text.h"
#include "gfx.h"
#include "hosttask.h"
#include "kernel.h"
#include "os.h"
#include "task_ids.h"

namespace {

constexpr int32_t kMenuFont = 2;
constexpr int32_t kMenuRight = 106;       // the boxes end here; their left edges line up at 106 - widest
constexpr int32_t kMenuTop = 10;
constexpr int32_t kMenuPitch = 40;
constexpr int32_t kMenuBoxHeight = 24;

// Text flags by attribute: outline box, frame, centred both ways; inverse: filled box; marked:
// with side bars.
constexpr int32_t kAttributeFlags[] = {
    kTextOutline | kTextFrame | kTextCentreInBoxX | kTextCentreInBoxY,
    kTextOutline | kTextFilledBox | kTextCentreInBoxX | kTextCentreInBoxY,
    kTextOutline | kTextFrame | kTextCentreInBoxX | kTextCentreInBoxY | kTextSideBars,
};

KernelSemaphore g_menuLock;
std::once_flag g_menuLockOnce;
char g_owner[kMenuOwnerNameSize] = "";
MenuState g_menu{};

// Holds "MENU" for one operation. The lock is made by the first operation that runs. When a stop
// ended the wait (`held` false) the operation does nothing.
class MenuLock {
public:
    MenuLock()
    {
        std::call_once(g_menuLockOnce, [] { kernelCreateSemaphore(&g_menuLock, "MENU", 1, OS_PRIORITY); });
        held = kernelObtainSemaphore(&g_menuLock, OS_SUSPEND) == OS_SUCCESS;
    }
    ~MenuLock()
    {
        if (held) kernelReleaseSemaphore(&g_menuLock);
    }
    MenuLock(const MenuLock&) = delete;
    MenuLock& operator=(const MenuLock&) = delete;
    bool held = false;
};

DisplayContext* menuContext() { return gfxGetContext(CTX_RMENU); }

void copyLabel(char out[kMenuLabelSize], const char* text) { copyBoundedText(out, kMenuLabelSize, text); }

// Whether the calling thread owns the menu; the caller holds the lock.
bool callerIsOwner()
{
    char caller[kMenuOwnerNameSize];
    menuCallerName(caller);
    return g_owner[0] != '\0' && std::strcmp(caller, g_owner) == 0;
}

TextStyle labelStyle()
{
    return TextStyle{static_cast<uint8_t>(kMenuFont), g_menu.colour, 0, g_menu.widest, kMenuBoxHeight};
}

void measure()
{
    TextStyle style{static_cast<uint8_t>(kMenuFont), 0, 0, 0, 0};
    int32_t widest = 0;
    for (const auto& label : g_menu.labels) widest = std::max(widest, gfxTextWidth(label, style));
    g_menu.widest = widest;
}

// Draws every non-empty label into the draw buffer and presents it; the caller holds the lock.
void menuDraw()
{
    DisplayContext* dc = menuContext();
    if (!dc->draw) return;   // no video memory (before the display starts)
    gfxClearContext(dc, 0);
    TextStyle style = labelStyle();
    for (int32_t i = 0; i < kMenuLabelCount; ++i) {
        if (g_menu.labels[i][0] == '\0') continue;
        const uint8_t attribute = g_menu.attributes[i];
        style.flags = kAttributeFlags[attribute <= MENU_MARKED ? attribute : static_cast<uint8_t>(MENU_NORMAL)];
        style.colour = g_menu.colour;
        gfxDrawText(dc, kMenuRight - g_menu.widest, kMenuTop + kMenuPitch * i, g_menu.labels[i], style);
    }
    gfxSwapBuffers(dc);
}

}  // namespace

bool menuLabelBox(const MenuState& menu, int32_t index, MenuBox* out)
{
    if (!out || index < 0 || index >= kMenuLabelCount || menu.labels[index][0] == '\0') return false;
    // As menuDraw places a label (boxWidth = widest, boxHeight = kMenuBoxHeight): every box starts
    // at (x - 2, y - 2); the inverse one is filled widest + 5 by kMenuBoxHeight + 1, the others'
    // outline lines, 2 pixels wide, end a pixel further.
    const DisplayContext* dc = gfxGetContext(CTX_RMENU);
    const int32_t x = kMenuRight - menu.widest, y = kMenuTop + kMenuPitch * index;
    const int32_t grow = menu.attributes[index] == MENU_INVERSE ? 0 : 1;
    *out = MenuBox{dc->x + x - 2, dc->y + y - 2, menu.widest + 5 + grow, kMenuBoxHeight + 1 + grow};
    return true;
}

void menuCallerName(char out[kMenuOwnerNameSize])
{
    copyBoundedText(out, kMenuOwnerNameSize, hostCurrentTaskName());
}

void menuOwnerName(char out[kMenuOwnerNameSize])
{
    MenuLock lock;
    if (!lock.held) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, g_owner, kMenuOwnerNameSize);
}

void menuSetOwner(int32_t task)
{
    char name[kMenuOwnerNameSize] = "";
    if (task >= kFirstTask && task <= kLastTask) copyBoundedText(name, sizeof name, kTaskTable[task].name);
    MenuLock lock;
    if (!lock.held || std::strcmp(name, g_owner) == 0) return;
    gfxHideContext(menuContext());
    std::memcpy(g_owner, name, kMenuOwnerNameSize);
}

void menuSetLabels(uint8_t colour, const char* label0, const char* label1, const char* label2, const char* label3,
                   const char* label4)
{
    MenuLock lock;
    if (!lock.held || !callerIsOwner()) return;
    const char* labels[kMenuLabelCount] = {label0, label1, label2, label3, label4};
    g_menu.colour = colour;
    for (int32_t i = 0; i < kMenuLabelCount; ++i) {
        copyLabel(g_menu.labels[i], labels[i]);
        g_menu.attributes[i] = MENU_NORMAL;
    }
    measure();
    menuDraw();
}

void menuSetLabel(int32_t index, const char* text)
{
    MenuLock lock;
    if (!lock.held || !callerIsOwner() || index < 0 || index >= kMenuLabelCount) return;
    copyLabel(g_menu.labels[index], text);
    menuDraw();
}

void menuSetAttribute(int32_t index, uint8_t attribute)
{
    MenuLock lock;
    if (!lock.held || !callerIsOwner() || index < 0 || index >= kMenuLabelCount) return;
    g_menu.attributes[index] = attribute;
    menuDraw();
}

void menuShow()
{
    MenuLock lock;
    if (!lock.held || !callerIsOwner()) return;
    gfxShowContext(menuContext());
}

void menuHide()
{
    MenuLock lock;
    if (!lock.held) return;
    char caller[kMenuOwnerNameSize];
    menuCallerName(caller);
    if (!callerIsOwner() && std::strcmp(caller, kTaskTable[TASK_UI_MAI].name) != 0) return;
    gfxHideContext(menuContext());
}

// Save and restore take the lock too: the page that owns the menu may be changing it from its own
// thread while the UI main process copies it.
void menuSave(MenuState* out)
{
    if (!out) return;
    MenuLock lock;
    if (!lock.held) {
        *out = MenuState{};
        return;
    }
    *out = g_menu;
    out->visible = gfxContextVisible(menuContext()) ? 1 : 0;
}

void menuRestore(const MenuState& in)
{
    MenuLock lock;
    if (!lock.held) return;
    g_menu = in;
    for (auto& label : g_menu.labels) label[kMenuLabelSize - 1] = '\0';
    if (in.visible) {
        menuDraw();
        gfxShowContext(menuContext());
    } else {
        gfxHideContext(menuContext());
    }
}

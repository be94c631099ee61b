// The side menu: the column of five labels at the right of the screen, beside the line keys
// (KEY_LINE1 for label 0 .. KEY_LINE5 for label 4), drawn into CTX_RMENU (110 x 200 at (209, 0)).
//
// One page owns it at a time. The UI main process names the owner whenever the focus moves
// (menuSetOwner); only the owner may change the labels, their attributes or show the menu, and the
// owner or the task "ui_mai" may hide it. A caller is identified by the task name of its thread
// (hosttask.h); while no owner is named nobody is admitted. A caller that is not allowed changes
// nothing; no error is returned.
//
// Threads: the page processes call these operations from their own threads. The semaphore "MENU"
// (created on first use) guards the whole menu state, the drawing included.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kMenuLabelCount = 5;
constexpr size_t kMenuLabelSize = 15;   // 14 characters and a NUL
constexpr size_t kMenuOwnerNameSize = 9;

enum MenuAttribute : uint8_t {
    MENU_NORMAL = 0,
    MENU_INVERSE = 1,
    MENU_MARKED = 2,   // normal with side bars
};

// What menuSave copies out and menuRestore copies in: the UI main process keeps one for the page
// that lies under a radio page.
struct MenuState {
    char labels[kMenuLabelCount][kMenuLabelSize];
    uint8_t attributes[kMenuLabelCount];
    uint8_t colour;
    int32_t widest;    // pixel width of the widest label in font 2
    uint8_t visible;
};

// The screen rectangle that label `index` of a menu covers while it is shown, whatever its
// attribute; false for an empty label or an index outside 0-4. A layer above the menu that must
// let it show through keeps these rectangles clear.
struct MenuBox {
    int32_t x, y, width, height;
};
bool menuLabelBox(const MenuState& menu, int32_t index, MenuBox* out);

// Names the owner: the name of task `task`'s queue (its task string, at most 8 characters). A new
// owner hides the menu; the same owner again leaves it as it is. Anyone may call it.
void menuSetOwner(int32_t task);
// Owner only: colour and all five labels (texts longer than 14 characters are cut; nullptr is an
// empty label), attributes back to normal, widest label measured, menu drawn (not shown).
void menuSetLabels(uint8_t colour, const char* label0, const char* label1, const char* label2, const char* label3,
                   const char* label4);
// Owner only: one label (index 0-4) replaced, menu drawn.
void menuSetLabel(int32_t index, const char* text);
// Owner only: one attribute (index 0-4) set, menu drawn.
void menuSetAttribute(int32_t index, uint8_t attribute);
// Owner only: CTX_RMENU made visible.
void menuShow();
// Owner or "ui_mai": CTX_RMENU made invisible.
void menuHide();
// Anyone: copies the menu out.
void menuSave(MenuState* out);
// Anyone: copies the menu in; draws it when the saved menu was visible; the visible flag becomes
// the saved one.
void menuRestore(const MenuState& in);
// The calling thread's task name, at most 8 characters ("" on threads the unit did not create).
void menuCallerName(char out[kMenuOwnerNameSize]);
// The current owner's name (diagnostics and tests).
void menuOwnerName(char out[kMenuOwnerNameSize]);

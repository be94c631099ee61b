// The checklist page (task 21, "chklst"): up to 8 named checklists of up to 50 items, each item
// a challenge and a response. Three views: the list view (the catalogue: create, rename, reorder,
// delete), the edit view (one checklist's items, from two phrase tables or character by
// character) and the run view (the items one after the other, checked off until the list is
// complete). The whole store is the record file "C:\USER\CHKLST" (two copies and a selector),
// read at start, written with every key that changes it (so a power-off with the page shown loses
// nothing; an appended item not yet touched is left out) and whenever the page is left. The page
// has no context of its own: while shown it holds the shared context (gfxLockSharedContext,
// "SHAREDCTX").
//
// Threads: the store, the page variables and the drawing belong to the process's own thread; the
// file goes through the record-file layer (file.h). chklstView and chklstImage are for tests.
#pragma once

#include "chklst_model.h"
#include "g2_proc.h"

G2_DECLARE_PROCESS_API(chklst)

extern G2Process chklstProc;

// For tests: the process's state, page variables and store.
struct ChklstView {
    int32_t state;
    ChklstPage page;
};
ChklstView chklstView();
const ChecklistImage& chklstImage();

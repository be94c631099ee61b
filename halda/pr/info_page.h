// The information page's views (info_page.cpp) as its process (p_info.cpp) calls them: the
// sub-pages, the side menu, the function keys and the map context. All of it runs on the page's
// own thread and works on its one record.
#pragma once

#include <cstdint>

#include "g2_proc.h"
#include "p_info.h"

// The page record (p_info.cpp owns it).
InfoPageData& infoPage();

// Function-key slots 1, 3 and 4 as last sent; a slot is sent only when its label or state
// changes, so that the refresh never writes over the keys of a radio page lying over this page.
// infoForgetSoftkeys makes the next views send every slot (at each opening).
void infoForgetSoftkeys();

// The side menu: five blank labels without facts, else the labels of the kind with the shown
// sub-page's label inverse.
void infoShowMenu();

// Draws the shown sub-page (the frequency list's detail on sub-page 3 while it is on) and
// presents context 22. `refresh`: from the refresh timer, which leaves a shown map alone.
void infoDrawSubPage(const G2Process& s, bool refresh);

// Shows context 23 exactly while the map is the sub-page (sub-page 4 of an airport, 2 of the
// other kinds); sets mapShown.
void infoMapFollows();
// Hides context 23.
void infoHideMap();

/*
 * Holds the fixed table of main menu labels and hands it out as a read-only view, valid for the
 * whole run.
 */
#include "shell/menu_texts.h"

#include "resources/resource_ids.h"

namespace {

using K = MenuText::Kind;

// Popups are named by position, commands by id: {SubPopup, 0, 7, 597} means text 597 for position
// 7 inside the first popup of the bar. Moving a popup in the menu needs its row changed here,
// while a command may move freely.
constexpr MenuText kMainMenu[] = {
    {K::BarPopup, 0, 0, 590},  // "&File"
    {K::BarPopup, 1, 0, 591},  // "&View"
    {K::BarPopup, 2, 0, 593},  // "&Help"
    {K::SubPopup, 0, 7, 597},  // "&Import Files"
    {K::Command, ID_READ_CARD, 0, 605},
    {K::Command, ID_READ_VU_FILES, 0, 596},
    {K::Command, ID_CONNECT_VU, 0, 630},
    {K::Command, ID_REPORTS, 0, 594},
    {K::Command, ID_BACKUP, 0, 595},
    {K::Command, ID_SEND_FILES, 0, 631},
    {K::Command, ID_IMPORT_FOLDERS, 0, 632},
    {K::Command, ID_IMPORT_FILES, 0, 598},
    {K::Command, ID_IMPORT_OTHER, 0, 599},
    {K::Command, ID_EXIT, 0, 600},
    {K::Command, ID_VIEW_TOOLBAR, 0, 601},
    {K::Command, ID_VIEW_STATUS_BAR, 0, 602},
    {K::Command, ID_FILE_DIAGNOSTICS, 0, 603},
    {K::Command, ID_OPTIONS, 0, 604},
    {K::Command, ID_USER_GUIDE, 0, 606},
    {K::Command, ID_CHECK_UPDATE, 0, 607},
    {K::Command, ID_APP_ABOUT, 0, 609},
    {K::Command, ID_EMAIL, 0, 1180},  // only where a menu has it
};

}  // namespace

std::span<const MenuText> MainMenuTexts() { return kMainMenu; }

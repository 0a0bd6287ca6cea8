#pragma once
// The ids of the menu's commands and of the window's controls, apart from the
// window so that the features' owners can name their items without it.

enum EditorId : int {
    IDC_EDIT = 1001,
    IDC_APPLY = 1002,
    IDC_CURRENT_SIZE = 1030,
    IDC_LINE = 1046,
    IDC_SIZE = 1047,
    // 32774 is also ID_HELP_ABOUT, on purpose: control ids name widgets and
    // command ids name menu actions, two spaces that never meet.
    IDC_LIST = 32774,

    ID_FILE_OPEN = 32771,
    ID_FILE_CLOSE = 32772,
    ID_FILE_EXIT = 32773,
    ID_HELP_ABOUT = 32774,
    ID_USE_COMPRESSION = 32775,
    ID_PREVENT_OVERWRITES = 32776,
    ID_SHOW_HELP = 32777,
    ID_POINTER_TABLE_LISTING = 32778,
    ID_RAW_TEXT_LISTING = 32779,
    ID_VIEW_DETAILS = 32780,
    ID_SEARCH = 32794,
    ID_DISPLAY_TEXT_AND_CODES = 32795,
    ID_DISPLAY_CODES_ONLY = 32796,
    ID_EXPAND_ROM = 32797,
    ID_EDIT_TPT_ENTRY = 32798,
    ID_EXPANDED_ROM_LISTING = 32799,
    ID_DUMP_TO_TEXT_FILE = 32800,
    ID_FIND_NEXT = 32801,
    ID_APPLY_CHANGES = 32802,  // the Apply Changes button's command, for its shortcut
    ID_UNDO_WRITE = 32803,
    ID_REDO_WRITE = 32804,
    ID_RELOCATE = 32805,
    ID_FIND_REFERENCES = 32806,
    ID_COMPRESS_WITH_DICTIONARY = 32807,
    ID_BACK_UP_BEFORE_WRITING = 32808,
    ID_EXPORT_SCRIPT = 32809,
    ID_IMPORT_SCRIPT = 32810,
    ID_CREATE_PATCH = 32811,
    ID_FIX_CHECKSUM = 32812,
    ID_CHARACTER_TABLE = 32813,
    ID_NO_CHARACTER_TABLE = 32814,
    ID_GO_TO = 32820,  // apart from the run above, which other items extend
    ID_IN_GAME_PREVIEW = 32830,
    ID_EXPORT_FONT = 32831,
    ID_IMPORT_FONT = 32832,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
};

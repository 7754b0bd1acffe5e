#pragma once
// What the entry forms work with: the data module, the run state, the program folder, the
// directory's paging and search, and the main window's save command on the directory.

#include "search/single_field_search.h"

#include <functional>

namespace entry {

struct EntryContext {
    data::TDataModule1 &dm;
    core::MainState &state;
    core::ProgramFolder folder;
    browse::TableBrowser &browser;
    search::SingleFieldSearch &search;
    std::function<void()> saveDirectory;
};

} // namespace entry

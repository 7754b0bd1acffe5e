#pragma once
#include "core/program_folder.h"

namespace core {

// Puts the files the program expects in its folder when they are missing: the blank picture
// tbkong.jpg that a waybill shows for a record without a photo, and the starter layouts the
// program embeds (danju/<name>.cs) and the envelope preview's feeding pictures and instruction
// texts (set/), each only when no file of that name is there.
void installStockFiles(const ProgramFolder &folder);

} // namespace core

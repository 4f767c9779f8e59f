#pragma once
// The imports of the program's start, after the main frame exists and before
// the folder watch starts:
//   - [GENERAL] "PREVIOUSVERSIONCHECK" 0 (the first start): the data of
//     earlier installations and other programs is offered, without the
//     "nothing found" message, and the key becomes 1;
//   - [GENERAL] "FERROLINKIMPORT" 1: the other vendor's archive is offered
//     and the answer kept (1 nothing found, asked again next time; 0
//     declined, never again; 2 imported); 2: imported again without a
//     question; any other value: nothing.
// Questions go through the main frame's ShowMessage. Once the main frame is
// closing nothing more is run or recorded.

#include "store/file_store.h"

void RunStartupImports(CFileStore& store);

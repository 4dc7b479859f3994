// The master lists of the four known CD layouts.
#pragma once

namespace cw {

/// Sets up and opens the master list (dialogue step 6); it then stands at its first record.
void OpenMasterList();
/// The column dialogue of the columns lists (types 1 and 2).
void DetectColumns();
/// Reads the next record into Run().dirName and Run().dirDescription.
void ReadMasterRecord();

}  // namespace cw

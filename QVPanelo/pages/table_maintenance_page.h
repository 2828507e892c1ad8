// The table maintenance page: empties the terminal application's master data
// or its transactions, each list all or nothing.
#pragma once

#include <array>
#include <vector>

// The tables that each option empties, in the order they are emptied.
extern const std::array<const char*, 13> MasterDataTables;
extern const std::array<const char*, 3> TransactionTables;

// Empties every table of the list and deletes its sqlite_sequence row, in one
// transaction: true when all of it is done. A failed statement abandons the
// transaction, so no table changes, and raises the database layer's failure.
bool DeleteTables(const std::vector<const char*>& tables);

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli_arguments.h"

namespace tav::cli {

/// Whether the Index-th picture of the whole plan (counted from 0) is Shard's: pictures
/// are dealt out in turn, so every shard gets a like share of each folder.
inline bool InShard(std::size_t Index, TShard Shard) { return Index % Shard.N + 1 == Shard.K; }

/// The entries of the whole Plan that are Shard's, in the plan's order.
template <class TEntry>
std::vector<TEntry> TakeShard(std::vector<TEntry> Plan, TShard Shard) {
  if (Shard.N == 1) return Plan;
  std::vector<TEntry> mine;
  mine.reserve(Plan.size() / Shard.N + 1);
  for (std::size_t i = 0; i < Plan.size(); ++i)
    if (InShard(i, Shard)) mine.push_back(std::move(Plan[i]));
  return mine;
}

/// The paths of a list, each ended by Separator ('\n' or '\0'; the last one's may be
/// missing). Their bytes are kept as they are, a '\r' included; empty paths are dropped.
std::vector<std::string> SplitFileList(std::string_view Bytes, char Separator);

/// The paths of the list file File ("-": standard input). Raises EUsageError when it
/// cannot be read.
std::vector<std::string> ReadFileList(const std::string& File, bool NullSeparated);

/// The paths a run takes, before folders are searched: the PATH arguments, then the
/// --files-from list's.
std::vector<std::string> GivenPaths(const TCaptionArguments& Args);

}  // namespace tav::cli

#pragma once

// The archives the add-state and open benchmarks start from, and the plain
// copy they are measured against.

#include "qen/PtrRef.h"
#include "qen/kwfx/File.h"

#include <string>
#include <utility>

// A new archive written with the default settings, the program named as
// its application; null when it cannot be created.
qen::PtrRef<qen::kwfx::File> newArchive(const std::string& path);

// Read, write, fsync of the new file and rename over the target: what any
// session that writes the archive again into a new file does at least.
bool copyArchive(const std::string& from, const std::string& to);

// The many-results archive: a mesh of 64 nodes, one database, states x
// results values blocks and the results' blocks over them (states below
// 10,000, results at most 100,000).
bool writeManyResultsArchive(const std::string& path, int states, int results);
// States and results of such an archive from "SxR"; the program ends on a
// shape it cannot write.
std::pair<int, int> parseManyResultsShape(const std::string& shape);

// Test support of the navigation database: images made by the generator (build/bin/navdb) from
// a JSON source, and their installation as the unit's mapped image.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "db.h"

// The test source tests/data/navdb/small.json (one of every record).
std::string navdbSmallSource();
// Its image, built once per test process.
const std::vector<uint8_t>& navdbSmallImage();
// The sample region's image (data/navdb, the files the build makes build/sim/Database from), built
// once per test process; empty when the generator refused them.
const std::vector<uint8_t>& navdbSampleImage();

// The middle day of a ".dat" header's first cycle, as a local time at 12:00: a day its window
// holds whatever day the header was made on (the build's window lies around the day of the
// build). False when the bytes hold no header.
bool navdbDatMiddleDay(const std::vector<uint8_t>& dat, std::tm* out);
// That day of the build's sample database (build/sim/Database/PNW.dat), for a unit that powers on
// with it and must find it current whenever the test runs; false when the build wrote none.
bool navdbSampleDay(std::tm* out);
// A day as "YYYY-MM-DD", as the headless runner's --date takes it.
std::string navdbDateText(const std::tm& day);
// The same day as "YYYY-MM-DD", the headless runner's --date; empty when the build wrote none.
std::string navdbSampleDate();

// Runs the generator on `source` (with the 2025 magnetic model unless withModel is false); the
// image bytes (empty when the generator refused the source, its message then in *error). The
// ".dat" bytes go to *dat when given.
std::vector<uint8_t> navdbBuildImage(const std::string& source, std::string* error = nullptr,
                                     std::vector<uint8_t>* dat = nullptr, bool withModel = true);

// Installs the image as the mapped one and runs the database start-up walk (DbInit): the
// flags, sections, region table and search context are then those of the image. The readers read
// the caller's vector as a mapping (a change to it is seen at once), so it must outlive their
// reads; a temporary is kept here instead, until the next installation or navdbTakeBack.
void navdbInstall(const std::vector<uint8_t>& image);
void navdbInstall(std::vector<uint8_t>&& image);
// Takes the installed image back from the readers, as the power-off does (no image: not valid,
// unavailable), and frees the copy. Nothing else of the database's state changes.
void navdbTakeBack();

// Every record of the installed image's cell runs, with its type.
std::vector<std::pair<uint16_t, DbKey>> navdbRunRecords();
// Key of the nth record of a type in the cell runs (with the identifier `ident` when given); 0
// when there is none.
DbKey navdbFindRecord(uint16_t type, const char* ident = nullptr, int nth = 0);

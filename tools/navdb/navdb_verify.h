// `navdb verify`: installs an image as the unit's (DbSetImage, DbInit), decodes it through the
// unit's readers (db.h, db_unpk.h) and prints a summary: validity, regions and the order of their
// indexes, the records of every cell run by type, runways, frequencies, procedure chains,
// airspaces. Returns 0 when the image is valid and every record decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The first of the checks, on the image's root record alone (`head`: the image's first `headSize`
// bytes, at most one section record; `imageSize` the whole image's size), as the unit makes them
// at its start: a root of kind 0 with a non-zero key naming a section table below 65,536 bytes
// that lies inside the image. False, with the image told as not valid on `out`, when the unit
// would refuse it there, so that an image can be refused before the rest of it is read; true for
// an empty image, which navdbVerify tells.
bool navdbVerifyRoot(const uint8_t* head, size_t headSize, uint64_t imageSize, FILE* out);

int navdbVerify(const uint8_t* image, size_t size, bool list, FILE* out);

// `navdb verify`: installs an image as the unit's (DbSetImage, DbInit), decodes it through the
// unit's readers (db.h, db_unpk.h) and prints a summary: validity, regions and the order of their
// indexes, the records of every cell run by type, runways, frequencies, procedure chains,
// airspaces. Returns 0 when the image is valid and every record decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

int navdbVerify(const uint8_t* image, size_t size, bool list, FILE* out);

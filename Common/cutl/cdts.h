// Shared-data service: records that many processes read (GPS data, system mode, altitude,
// guidance output and others) are published by number instead of being sent as signals.
//
// Each item (CDTS_ numbers, cdts_ids.h) has one producer, which registers it with two buffers of
// its own (its working copy and the shared copy) and publishes by copying the working copy into
// the shared copy. Each consumer subscribes under a destination number with a buffer of its own
// and fetches a copy when it needs one: a fresh flag per destination saves copying an unchanged
// record twice, and an age counter makes an item with an age limit stale when its producer stops
// publishing (the tick task ages every item by 100 ms on every 100th tick).
//
// Threads: producers and consumers run on different threads. Every access to an item (its
// registration, its subscriptions, its fresh flags, its age counter and the copies into and out
// of its shared buffer) runs under the item's semaphore "CDTSem". The owner buffer is touched only
// by its producer, each destination buffer only by its consumer. Item and destination numbers
// out of range are refused with 0.
//
// Codes: the calls of this service return 1 for success and 0 for failure.
#pragma once

#include <cstdint>

#include "cdts_ids.h"

// Creates the 24 item semaphores and clears every item and destination. Called once by the
// start-up before any producer or consumer. Returns 1, or 0 when a semaphore could not be made.
int32_t InitCommonData();

// Registers the producer of `item`: its working copy `owner`, the shared copy `shared`, the record
// size and the age limit in milliseconds (0: never stale). A second registration is refused
// (reported, 0). An item with an age limit counts as stale until its first publication.
int32_t RegisterCommonData(int32_t item, void* owner, void* shared, uint32_t size, uint32_t ageLimit);

// Subscribes `destination` to `item` with the consumer's buffer. A second subscription of the
// same destination to the same item is refused (reported, 0).
int32_t SubscribeCommonData(int32_t item, int32_t destination, void* buffer);

// Publishes: copies the owner buffer into the shared buffer, clears every fresh flag and restarts
// the age counter. 0 (reported) for an unregistered item or an item number out of range.
int32_t UpdateCommonData(int32_t item);

// Fetches into the destination's buffer. 0 when the item number is out of range (reported), the
// destination has not subscribed, the item is not registered or the item is stale; the buffer is
// then unchanged. 1 otherwise; a destination that already holds the current publication gets 1
// without a copy.
int32_t GetCommonData(int32_t item, int32_t destination);

// Fetches every item the destination subscribed to, in subscription order; stops at the first
// fetch that returns 0 and returns 0. 1 when all succeeded (also when there are none).
int32_t GetAllCommonData(int32_t destination);

// Ages every item: a non-zero age counter loses 100 ms (not below 0).
void AgeCommonData();

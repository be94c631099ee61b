// The "AIRSPACE" service (see AIRSPACE.h): the map clients' cached nearby searches, the airway
// lists built from them in the background, and the grid altitude.
#include "AIRSPACE.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "c_declar.h"
#include "cdts.h"
#include "db_unpk.h"
#include "geo.h"
#include "gps.h"
#include "kernel.h"
#include "os.h"

namespace {

constexpr uint32_t kAirspaceQueueEntries = 10;
constexpr uint8_t kAirspaceTaskPriority = 245;
constexpr uint32_t kAirspaceStackBytes = 40000;
constexpr uint16_t kNearbyLimit = 1000;           // entries asked of every list
constexpr double kCacheReachNm = 100.0;           // a cache serves positions nearer than this
// Lies outside the valid client numbers, so the first request of client 0 or 3 after clearCaches
// counts as a change of client.
constexpr uint32_t kNoClient = 1000;
// Cache of each client: 0 its own, 1 and 3 the shared one, 2 its own.
constexpr uint32_t kCacheOfClient[kAirspaceClients] = {0, 1, 2, 1};
constexpr uint32_t kCaches = 3;
// Images: 0 built from client 0's cache, 1 from the shared one.
constexpr uint32_t kImages = 2;
// A gap of more than this many airway entries between two segments is not filled in.
constexpr uint32_t kMaxGapEntries = 12;

// The centre of a client's last search and two flags; either flag alone makes the next request
// search again. The flags have different writers, but a search clears both.
struct ClientCache {
    Semicircle lat;
    Semicircle lon;
    int32_t staleA;   // set by every run of the task
    int32_t staleB;   // set by AirspaceInvalidate
};

// ---- state under "AIRWAYS" ----
KernelSemaphore g_lock;
std::once_flag g_lockOnce;
ClientCache g_clients[kAirspaceClients];
NearbyResult g_cache[kCaches];
uint16_t g_cacheCounts[kCaches][kNearbyLists];
// Set with a new search of client 0 or 3 and cleared by the task in the same lock hold in which it
// copies the cache.
int32_t g_buildFlag[kImages];
int32_t g_selector = 1;           // 1: publish image 0, 0: image 1
// Takes only 0, 3 or kNoClient: requests of clients 1 and 2 leave it as it is.
uint32_t g_lastClient = kNoClient;
GpsData g_gps;
DbSection g_gridSection;

// ---- the task's own ----
AirwayListImage g_images[kImages];
// The task copies a cache into this under the lock, so that the long build can run with the lock
// released.
NearbyResult g_buildCopy;
uint16_t g_buildCounts[kNearbyLists];
int32_t g_itemsSetUp = 0;
GridAltitude g_grid;
GridAltitude g_gridShared;
AirwayListImage g_list;
AirwayListImage g_listShared;
KernelTask g_task;

// Holds "AIRWAYS" for one operation; `held` is false when a stop ended the wait.
class AirwaysLock {
public:
    AirwaysLock()
    {
        // Lets the lock be used before AirspaceInit has run. If the semaphore already exists its
        // id matches and it is not created a second time.
        std::call_once(g_lockOnce, [] {
            if (g_lock.id != kSemaphoreId) kernelCreateSemaphore(&g_lock, "AIRWAYS", 1, OS_PRIORITY);
        });
        // Waits without a time limit. Any status but OS_SUCCESS leaves `held` false; the
        // destructor then releases nothing, and each user must return before touching the shared
        // state.
        held = kernelObtainSemaphore(&g_lock, OS_SUSPEND) == OS_SUCCESS;
    }
    ~AirwaysLock()
    {
        if (held) kernelReleaseSemaphore(&g_lock);
    }
    AirwaysLock(const AirwaysLock&) = delete;
    AirwaysLock& operator=(const AirwaysLock&) = delete;
    bool held = false;
};

// Takes no lock itself. The cached results are left in place, since zero counts already make their
// lists empty.
void clearCaches()
{
    for (ClientCache& c : g_clients) c = {};
    std::memset(g_cacheCounts, 0, sizeof g_cacheCounts);
    g_buildFlag[0] = g_buildFlag[1] = 0;
    g_selector = 1;
    g_lastClient = kNoClient;
}

// Called with "AIRWAYS" held, so it must not wait for room in the queue. The word only wakes the
// build; what to build is in g_buildFlag and what to publish in g_selector.
void postBuildRequest()
{
    const QueueWord word = kAirspaceBuildRequest;
    osQueueSend(QUEUE_AIRSPACE, &word, 1, OS_NO_SUSPEND);   // a full queue already holds requests
}

// ---- airway segments ----

void setRun(AirwaySegment& s, uint8_t run) { s.flags = static_cast<uint8_t>((s.flags & ~kAwySegRunMask) | (run << kAwySegRunShift)); }

// Records `merged` as a further airway on the segment `to`. The link count lives in the flags:
// with one link present, n is 1, the point goes to links[1] and the count becomes 2. The caller
// must have checked that the count is below kAwyMaxLinks. The merged segment stays in its list and
// is only flagged.
void addLink(AirwaySegment& to, AirwaySegment& merged)
{
    const uint32_t n = AirwayLinkCount(to);
    to.links[n] = merged.point;
    to.flags = static_cast<uint8_t>((to.flags & ~kAwySegLinkMask) | ((n + 1) << kAwySegLinkShift));
    merged.flags |= kAwySegMerged;
}

float toDegrees(Semicircle v) { return static_cast<float>(v * kDegreesPerSemicircle); }

}  // namespace

// ---- start-up and the task --------------------------------------------------------------------

void AirspaceInit()
{
    kernelCreateSemaphore(&g_lock, "AIRWAYS", 1, OS_PRIORITY);
    clearCaches();
    g_itemsSetUp = 0;
    G2_CHECK(RegisterCommonData(CDTS_AIRWAY_LIST, &g_list, &g_listShared, kAirwayListSize, kAirwayListAgeLimitMs) == 0,
             REPORT_ERROR, "F000", "Unable to share AirwayList");
    const int32_t status = osQueueCreate("AIRSPACE", QUEUE_AIRSPACE, kAirspaceQueueEntries, OS_FIXED_SIZE, 1, OS_PRIORITY);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Unable to create airspace queue %X",
             static_cast<unsigned>(status));
    // Comes last because the task starts at once and uses the semaphore, the caches and the queue
    // set up above.
    kernelCreateTask(&g_task, "AIRSPACE", AirspaceTask, 0, nullptr, nullptr, kAirspaceStackBytes,
                     kAirspaceTaskPriority, 0, kPreemptOn, kStartAtOnce);
}

// Makes one pass and returns: it marks the caches stale, takes at most one request, builds the
// flagged images and publishes the selected one. The lock is held only for short copies and never
// during a build, so clients are not kept waiting.
void AirspaceTask()
{
    if (!g_itemsSetUp) {
        // Once per power-on (the service refuses repeats, with a report).
        AirwaysLock lock;
        // Returns before g_itemsSetUp is set, so a later run tries the set-up again.
        if (!lock.held) return;
        g_itemsSetUp = 1;
        SubscribeCommonData(CDTS_GPS, CDTS_DEST_AIRSPACE, &g_gps);
        SubscribeCommonData(CDTS_GRID_ALT_SECTION, CDTS_DEST_AIRSPACE, &g_gridSection);
        RegisterCommonData(CDTS_GRID_ALTITUDE, &g_grid, &g_gridShared, sizeof g_grid, kGridAltitudeAgeLimitMs);
    }
    {
        AirwaysLock lock;
        if (!lock.held) return;
        // Done before the queue is looked at, so it happens also on runs without a request. A
        // cached result therefore serves its client only until the next run of the task.
        for (ClientCache& c : g_clients) c.staleA = 1;
    }
    QueueWord request = 0;
    // Does not wait: with an empty queue or another word the run ends here and nothing is
    // published.
    if (osQueueReceive(QUEUE_AIRSPACE, 1, &request, OS_NO_SUSPEND) != OS_SUCCESS || request != kAirspaceBuildRequest) return;
    int32_t selector = 1;
    for (uint32_t image = 0; image < kImages; ++image) {
        {
            AirwaysLock lock;
            if (!lock.held) return;
            selector = g_selector;
            if (!g_buildFlag[image]) continue;
            // Clearing the flag and copying the cache belong in one lock hold. A search that
            // finishes during the build sets the flag again with its own request, and is built
            // later instead of being lost.
            g_buildFlag[image] = 0;
            const uint32_t cache = image == 0 ? 0 : 1;
            g_buildCopy = g_cache[cache];
            std::memcpy(g_buildCounts, g_cacheCounts[cache], sizeof g_buildCounts);
        }
        // The lock has been released by the end of the block above; the build works only on the
        // task's copy and its own image.
        AirspaceBuildAirwayList(&g_buildCopy, g_buildCounts, &g_images[image]);
    }
    {
        AirwaysLock lock;
        if (!lock.held) return;
        // Read again because a client may have switched the selector while the images were being
        // built.
        selector = g_selector;
    }
    // Runs even when no flag was set. That is how a switch between clients 0 and 3 that was served
    // from the cache gets its already built image published.
    AirspacePublishAirways(&g_images[selector == 1 ? 0 : 1]);
}

// Answers from the client's cache when that is fresh and near enough, else searches the database
// and refills the cache. `redone` is 1 after every search; on a cache hit it is 1 only when the
// client equals g_lastClient. With a client number out of range, or without the lock, none of the
// outputs is written.
void AirspaceNearbyCached(Semicircle lat, Semicircle lon, uint32_t client, NearbyResult* result,
                          uint16_t counts[kNearbyLists], float range, int32_t* redone, int32_t* changed)
{
    if (client >= kAirspaceClients) return;
    AirwaysLock lock;
    if (!lock.held) return;
    *redone = g_lastClient == client ? 1 : 0;
    *changed = 0;
    // Only clients 0 and 3 have an airway image, so only a switch between them changes what is
    // published.
    if ((client == 0 || client == 3) && client != g_lastClient) {
        *changed = 1;
        g_lastClient = client;
    }
    ClientCache& c = g_clients[client];
    const uint32_t cache = kCacheOfClient[client];
    if (!c.staleA && !c.staleB) {
        double nm = 0, bearing = 0;
        GeoInverse(c.lat * kDegreesPerSemicircle, c.lon * kDegreesPerSemicircle, lat * kDegreesPerSemicircle,
                   lon * kDegreesPerSemicircle, nm, bearing);
        // The distance is measured from the centre of the last search, not from the last request,
        // so small moves add up until 100 NM is reached. Client 2 needs exactly the same position.
        // `range` is not compared, so a hit can return lists that were searched with a different
        // range.
        const bool near = client != 2 ? nm < kCacheReachNm : (c.lat == lat && c.lon == lon);
        if (near) {
            *result = g_cache[cache];
            std::memcpy(counts, g_cacheCounts[cache], sizeof g_cacheCounts[cache]);
            if (client == 0) g_selector = 1;
            if (client == 3) g_selector = 0;
            // No build flag is set here, because the cache has not changed; the request just makes
            // the task publish the image the selector now names.
            if (*changed && client != 2) postBuildRequest();
            return;
        }
    }
    c.staleA = c.staleB = 0;

    *redone = 1;
    uint16_t limits[kNearbyLists];
    std::fill(limits, limits + kNearbyLists, kNearbyLimit);
    uint16_t countsCopy[kNearbyLists];
    // The range must fit 16 bits before the cast, as converting a float outside that span is
    // undefined. 70000 becomes 65535, a negative range 0, and NaN or infinity 0.
    const float clamped = std::isfinite(range) ? std::clamp(range, 0.0f, 65535.0f) : 0.0f;
    DbNearAllTypes(lat, lon, static_cast<uint16_t>(clamped), limits, result, countsCopy, counts);
    c.lat = lat;
    c.lon = lon;
    g_cache[cache] = *result;
    std::memcpy(g_cacheCounts[cache], counts, sizeof g_cacheCounts[cache]);
    if (client == 1 || client == 3) {
        // Clients 1 and 3 share one result: the other one's centre no longer describes it.
        g_clients[client == 1 ? 3 : 1].staleB = 1;
    }
    // Searches of clients 1 and 2 end without a build; only 0 and 3 flag an image, select it and
    // wake the task. The flag is set before the request is posted, all within one lock hold.
    if (client == 0) {
        g_buildFlag[0] = 1;
        g_selector = 1;
        postBuildRequest();
    } else if (client == 3) {
        g_buildFlag[1] = 1;
        g_selector = 0;
        postBuildRequest();
    }
}

// Only marks the caches; the search itself runs at each client's next request.
void AirspaceInvalidate()
{
    AirwaysLock lock;
    if (!lock.held) return;
    for (ClientCache& c : g_clients) c.staleB = 1;
}

// Publishes the grid altitude at the present position. It publishes also without a GPS fix or grid
// section, as zeros with `valid` 0, so readers do not keep an old value.
void AirspaceGridAltUpdate()
{
    AirwaysLock lock;
    if (!lock.held) return;
    const int32_t haveGps = GetCommonData(CDTS_GPS, CDTS_DEST_AIRSPACE);
    const int32_t haveGrid = GetCommonData(CDTS_GRID_ALT_SECTION, CDTS_DEST_AIRSPACE);
    g_grid = {};
    if (haveGps && haveGrid && g_gps.fixValid) {
        uint16_t a = kGridAltNone;
        DbGridAltAt(g_gps.latitude, g_gps.longitude, &a, g_gridSection);
        // Grid values are in hundreds of feet: 85 gives 8500 ft and 2590.8 m. For kGridAltNone the
        // marker is multiplied too, so `feet` means something only when `valid` is 1.
        g_grid.feet = static_cast<float>(a) * 100.0f;
        g_grid.metres = g_grid.feet * 0.3048f;
        g_grid.valid = a != kGridAltNone ? 1 : 0;
    }
    g_grid.updated = 0;
    UpdateCommonData(CDTS_GRID_ALTITUDE);
}

// ---- list building --------------------------------------------------------------------------------

AirwaySegment* AirwayList(AirwayListImage* image, uint32_t list)
{
    // Lists are numbered from 1 while the counts start at 0, so list 2 goes with count[1]. Any
    // number other than 1 or 2 gives list3; callers that take a list number check it first.
    return list == 1 ? image->list1 : list == 2 ? image->list2 : image->list3;
}

const AirwaySegment* AirwayList(const AirwayListImage* image, uint32_t list)
{
    return list == 1 ? image->list1 : list == 2 ? image->list2 : image->list3;
}

// Rebuilds the image from nothing. The three waypoint types go first, because
// AirspaceAddListSegments leaves out waypoints found in their lists. Linking comes last, as it
// sorts the lists and needs all segments present.
void AirspaceBuildAirwayList(const NearbyResult* result, const uint16_t counts[kNearbyLists], AirwayListImage* image)
{
    image->count[0] = image->count[1] = image->count[2] = 0;
    AirspaceAddTypeSegments(result, counts, NEARBY_INTERSECTION, image);
    AirspaceAddTypeSegments(result, counts, NEARBY_VOR, image);
    AirspaceAddTypeSegments(result, counts, NEARBY_NDB, image);
    AirspaceAddListSegments(result, counts, image);
    DbAirwayLinkSegments(image);
}

void AirspaceAddTypeSegments(const NearbyResult* result, const uint16_t counts[kNearbyLists], uint32_t list, AirwayListImage* image)
{
    if (list >= kNearbyLists) return;
    const uint32_t n = std::min<uint32_t>(counts[list], kNearListCapacity);
    uint8_t tail[kDbMaxTailLength];
    for (uint32_t i = 0; i < n; ++i) {
        const NearestEntry& e = result->list[list][i];
        Semicircle lat, lon;
        // The position comes from the nearby entry; the one read with the tail is not used.
        // Records that cannot be read or have no airway tail add nothing.
        if (DbAirwayReadTail(e.key, tail, &lat, &lon)) DbAirwayAddSegments(e.lat, e.lon, tail, image);
    }
}

// Adds the waypoints that are reached only through the airway display list, such as those whose
// own type list does not hold them.
void AirspaceAddListSegments(const NearbyResult* result, const uint16_t counts[kNearbyLists], AirwayListImage* image)
{
    const uint32_t n = std::min<uint32_t>(counts[NEARBY_AIRWAY_DISPLAY], kNearListCapacity);
    uint8_t tail[kDbMaxTailLength];
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b[4];
        // The four bytes after the record header are the key of the waypoint the display record
        // refers to.
        if (!DbReadAt(b, result->list[NEARBY_AIRWAY_DISPLAY][i].key + kDbHeaderSize, 4)) continue;
        const DbKey w = readLe32(b);
        if (DbNearFindAirspace(result, static_cast<uint16_t>(i), w)) continue;
        const uint16_t type = DbRecordType(&w);
        if (type != DBR_INTERSECTION && type != DBR_VOR && type != DBR_NDB) continue;
        // A waypoint in its type's list was already handled by AirspaceAddTypeSegments; adding it
        // again would double its segments.
        if (DbNearListHas(result, counts, static_cast<uint8_t>(type), w)) continue;
        Semicircle lat, lon;
        if (DbAirwayReadTail(w, tail, &lat, &lon)) DbAirwayAddSegments(lat, lon, tail, image);
    }
}

void AirspacePublishAirways(const AirwayListImage* image)
{
    g_list = *image;
    UpdateCommonData(CDTS_AIRWAY_LIST);
}

// Adds one segment for each airway reference in a waypoint's tail, then merges those that lead to
// the same next waypoint. Hidden or unreadable points are skipped, and so is a point whose list is
// full.
void DbAirwayAddSegments(Semicircle lat, Semicircle lon, const uint8_t* tail, AirwayListImage* image)
{
    // Marks where this waypoint's segments begin in each list, so that the merging below compares
    // only those.
    uint16_t start[3];
    std::memcpy(start, image->count, sizeof start);
    const float latDeg = toDegrees(lat), lonDeg = toDegrees(lon);
    const uint32_t refs = std::min<uint32_t>(tail[0], kDbMaxAirwayRefs);
    for (uint32_t r = 0; r < refs; ++r) {
        // The tail is a count byte followed by 4-byte references, so reference 2 starts at byte 9.
        const uint32_t reference = readLe32(tail + 1 + 4 * r);
        const DbKey point = DbAirwayEntryPoint(reference);
        const DbAirwayPoint p = DbAirwayReadPoint(point);
        if (!p.ok || p.kind == DBP_HIDDEN) continue;
        const uint16_t count = image->count[p.list - 1];
        if (count >= kAirwayListCapacity[p.list - 1]) continue;
        image->count[p.list - 1] = static_cast<uint16_t>(count + 1);
        AirwaySegment& s = AirwayList(image, p.list)[count];
        s = {};
        s.latitude = latDeg;
        s.longitude = lonDeg;
        s.reference = reference;
        s.point = point;
        // A reference is the address of a 4-byte slot holding a point's key, and the points of an
        // airway have consecutive slots. Four bytes on is thus the next point; the last point has
        // none and gets 0.
        s.nextPoint = p.kind == DBP_LAST ? 0 : DbAirwayEntryPoint(reference + 4);
    }
    // Airways leaving this waypoint towards the same next waypoint are drawn once.
    for (uint32_t list = 1; list <= 3; ++list) {
        AirwaySegment* l = AirwayList(image, list);
        const uint32_t end = image->count[list - 1];
        std::vector<DbKey> next(end, 0);
        // Two airways have separate point records for the same place, so they are compared by the
        // waypoint behind the point and not by the point key.
        for (uint32_t i = start[list - 1]; i < end; ++i)
            if (l[i].nextPoint) next[i] = DbAirwayReadPoint(l[i].nextPoint).waypoint;
        for (uint32_t i = start[list - 1]; i < end; ++i) {
            if (!l[i].nextPoint || (l[i].flags & kAwySegMerged)) continue;
            // When a segment has all its links, the remaining ones stay unmerged, and the outer
            // loop may start a second group with them.
            for (uint32_t j = i + 1; j < end && AirwayLinkCount(l[i]) < kAwyMaxLinks; ++j) {
                if (!l[j].nextPoint || (l[j].flags & kAwySegMerged) || next[j] != next[i]) continue;
                addLink(l[i], l[j]);
            }
        }
    }
}

// Appends the point at `reference` to the end of the list with the given run mark. Returns 1 when
// it was added and the airway goes on. 0 means either that nothing was added or that the added
// point is the airway's last, marked AWY_RUN_END; a caller that must tell these apart compares the
// count before and after.
int32_t DbAirwayAddFromRef(uint32_t reference, uint32_t list, uint8_t run, AirwayListImage* image)
{
    if (list < 1 || list > 3) return 0;
    const DbKey point = DbAirwayEntryPoint(reference);
    const DbAirwayPoint p = DbAirwayReadPoint(point);
    const uint16_t count = image->count[list - 1];
    if (!p.ok || count >= kAirwayListCapacity[list - 1]) return 0;
    Semicircle lat = 0, lon = 0;
    // The position is looked up from the waypoint record, since a point added to complete a run
    // need not be among the nearby results.
    DbRecordPosition(&p.waypoint, &lat, &lon);
    image->count[list - 1] = static_cast<uint16_t>(count + 1);
    AirwaySegment& s = AirwayList(image, list)[count];
    s = {};
    s.latitude = toDegrees(lat);
    s.longitude = toDegrees(lon);
    s.reference = reference;
    s.point = point;
    s.nextPoint = p.kind == DBP_LAST ? 0 : DbAirwayEntryPoint(reference + 4);
    setRun(s, run);
    if (p.list == 3 && list != 3) {
        // The point belongs to list 3 but is now added to another list as well, so its entry in
        // list 3 is flagged.
        for (uint16_t k = 0; k < image->count[2]; ++k)
            if (image->list3[k].reference == reference) image->list3[k].flags |= kAwySegAlsoInList;
    }
    if (p.kind == DBP_LAST) {
        setRun(s, AWY_RUN_END);
        return 0;
    }
    return 1;
}

// Marks one run of an airway, starting at entry i of the sorted list, and adds the points missing
// before, within and after it. Returns the index of the last entry it dealt with, from which the
// caller steps on. Added points go behind entry n, so the walk does not meet them and the list
// needs sorting afterwards.
uint32_t DbAirwayMarkSegment(uint32_t list, uint32_t i, uint32_t n, AirwayListImage* image)
{
    if (list < 1 || list > 3 || i >= image->count[list - 1]) return i;
    n = std::min<uint32_t>(n, image->count[list - 1]);
    AirwaySegment* l = AirwayList(image, list);
    DbAirwayPoint p = DbAirwayReadPoint(l[i].point);
    if (p.kind == DBP_FIRST) {
        setRun(l[i], AWY_RUN_START);
    } else {
        // The previous point starts the run; an entry that ends another airway is not added.
        const DbKey previous = DbAirwayEntryPoint(l[i].reference - 4);
        if (DbAirwayReadPoint(previous).kind == DBP_LAST || !DbAirwayAddFromRef(l[i].reference - 4, list, AWY_RUN_START, image)) {
            setRun(l[i], AWY_RUN_START);
        } else if (p.kind == DBP_LAST) {
            setRun(l[i], AWY_RUN_END);
            return i;
        } else {
            setRun(l[i], AWY_RUN_CONTINUE);
        }
    }
    // Keeps a start mark set above when the run turns out to have more than one entry.
    auto continueUnlessStart = [&](AirwaySegment& s) {
        if (AirwayRunOf(s) != AWY_RUN_START) setRun(s, AWY_RUN_CONTINUE);
    };
    // Neighbours in the sorted list belong to one run while the airway name is the same. A last
    // point ends the run even if the next entry carries the same name.
    while (i + 1 < n && p.kind != DBP_LAST && std::memcmp(p.name, DbAirwayReadPoint(l[i + 1].point).name, kDbAwyNameSize) == 0) {
        setRun(l[i + 1], AWY_RUN_NONE);
        const uint32_t from = l[i].reference, to = l[i + 1].reference;
        // Adds the points between two listed entries. From 100 to 112 these are 104 and 108; from
        // 100 to 104 there are none. The test of `to` keeps the unsigned subtraction from
        // wrapping.
        for (uint32_t k = from + 4; to >= 4 && k <= to - 4; k += 4) {
            // The distance shrinks as k advances, so the first k decides. Twelve missing points
            // put `to` at from + 52, where (52 - 4) / 4 is 12 and the gap is filled; with thirteen
            // it is 13 and the run is cut.
            if ((to - k) / 4 > kMaxGapEntries) {
                // Too many points between: the next one ends this run.
                if (!DbAirwayAddFromRef(k, list, AWY_RUN_END, image)) setRun(l[i], AWY_RUN_END);
                else continueUnlessStart(l[i]);
                return i;
            }
            if (!DbAirwayAddFromRef(k, list, AWY_RUN_CONTINUE, image)) {
                setRun(l[i], AWY_RUN_END);
                return i;
            }
        }
        continueUnlessStart(l[i]);
        ++i;
        p = DbAirwayReadPoint(l[i].point);
    }
    if (p.kind == DBP_LAST) {
        setRun(l[i], AWY_RUN_END);
    } else {
        continueUnlessStart(l[i]);
        // The next point ends the run. It is added also when it ends its airway (the add then
        // answers 0); only a full list leaves segment i as the end.
        const uint16_t before = image->count[list - 1];
        DbAirwayAddFromRef(l[i].reference + 4, list, AWY_RUN_END, image);
        if (image->count[list - 1] == before) setRun(l[i], AWY_RUN_END);
    }
    return i;
}

// Orders by reference, which puts the points of an airway next to each other in flying order. It
// compares instead of subtracting, because the references are unsigned.
int DbAirwayCompare(const AirwaySegment* a, const AirwaySegment* b)
{
    return a->reference < b->reference ? -1 : a->reference > b->reference ? 1 : 0;
}

// Finishes each list in a fixed order: sort, mark the runs, merge opposite legs, sort again if
// points were added, set the altitude labels. The run marking relies on the first sort and the
// labels on the last.
void DbAirwayLinkSegments(AirwayListImage* image)
{
    for (AirwaySegment& s : image->list3) s.flags &= static_cast<uint8_t>(~kAwySegAlsoInList);
    auto sortList = [&](uint32_t list) {
        AirwaySegment* l = AirwayList(image, list);
        std::stable_sort(l, l + image->count[list - 1],
                         [](const AirwaySegment& a, const AirwaySegment& b) { return DbAirwayCompare(&a, &b) < 0; });
    };
    for (uint32_t list = 1; list <= 3; ++list) {
        AirwaySegment* l = AirwayList(image, list);
        sortList(list);
        // Fixed before the walk, since marking appends entries that already have their run mark
        // and must not start runs of their own.
        const uint32_t walked = image->count[list - 1];
        for (uint32_t i = 0; i < walked; ++i) i = DbAirwayMarkSegment(list, i, walked, image);

        // An airway flown the other way over the same leg is drawn once, as a link.
        const uint32_t n = image->count[list - 1];
        std::vector<DbKey> here(n), there(n, 0);
        std::unordered_map<uint64_t, std::vector<uint32_t>> byLeg;
        for (uint32_t i = 0; i < n; ++i) {
            here[i] = DbAirwayReadPoint(l[i].point).waypoint;
            if (!l[i].nextPoint) continue;
            there[i] = DbAirwayReadPoint(l[i].nextPoint).waypoint;
            byLeg[(static_cast<uint64_t>(here[i]) << 32) | there[i]].push_back(i);
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (!l[i].nextPoint || (l[i].flags & kAwySegMerged)) continue;
            // Legs are stored as from and to in the two halves of the key, and looked up with the
            // halves swapped: a leg from 5 to 9 is stored under (5, 9) and searches (9, 5). The
            // partner found is flagged as merged and skipped on its own turn, so a pair is not
            // linked twice.
            auto found = byLeg.find((static_cast<uint64_t>(there[i]) << 32) | here[i]);
            if (found == byLeg.end()) continue;
            for (uint32_t j : found->second) {
                if (AirwayLinkCount(l[i]) >= kAwyMaxLinks) break;
                if (j == i || (l[j].flags & kAwySegMerged)) continue;
                addLink(l[i], l[j]);
            }
        }
        // Must follow the merging, because byLeg, `here` and `there` hold positions from before
        // this sort.
        if (n != walked) sortList(list);

        // Altitude labels where the minimum altitude changes along the list.
        char previous[8] = "";
        for (uint32_t i = 0; i < n; ++i) {
            l[i].flags &= static_cast<uint8_t>(~kAwySegLabel);
            const DbAirwayPoint p = DbAirwayReadPoint(l[i].point);
            if (p.kind == DBP_LAST) continue;
            char text[8];
            DbAltitudeText(text, sizeof text, &p.altitude);
            // `previous` is the last text labelled in this list, not the text of the entry before.
            // A run start gets no label and does not update it: with texts A, A, B and the first a
            // run start, the second and third entries are labelled.
            if (AirwayRunOf(l[i]) != AWY_RUN_START && std::strncmp(text, previous, 5) != 0) {
                l[i].flags |= kAwySegLabel;
                std::memcpy(previous, text, sizeof previous);
            }
        }
    }
}

// ---- grid altitude ------------------------------------------------------------------------------------

namespace {

// Sort key of a grid row: the whole degree of latitude and the 30-degree band of longitude, both
// rounded down and so negative in the south and west.
struct GridRowKey {
    int lat;
    int band;
};

bool readRowKey(const DbSection& section, uint32_t index, DbKey* row, GridRowKey* key)
{
    uint8_t b[4];
    if (!DbReadAt(b, section.key + index * 4, 4)) return false;
    *row = readLe32(b);
    uint8_t h[2];
    if (!DbReadAt(h, *row, 2)) return false;
    key->lat = static_cast<int8_t>(h[0]);
    // The shift left drops the upper half of the byte and brings the sign to the top, so the shift
    // right extends it: 0x0C becomes 0xC0, that is -64, and then -4.
    key->band = static_cast<int8_t>(static_cast<uint8_t>(h[1] << 4)) >> 4;   // signed 4-bit
    return true;
}

}  // namespace

// Looks up the one-byte cell of the whole degree square holding the position, in a section that is
// a table of row keys sorted by latitude and band. A missing row, a failed read or a zero cell
// gives kGridAltNone. The value is both stored and returned.
uint16_t DbGridAltAt(Semicircle lat, Semicircle lon, uint16_t* altitude, const DbSection& section)
{
    *altitude = kGridAltNone;
    const double latDeg = lat * kDegreesPerSemicircle, lonDeg = lon * kDegreesPerSemicircle;
    // Rounded down, not towards zero, so western and southern positions fall in the right square:
    // longitude -122.31 gives degree -123 and band -5, which covers -150 to -120.
    const int latDegree = static_cast<int>(std::floor(latDeg)), lonDegree = static_cast<int>(std::floor(lonDeg));
    const int band = static_cast<int>(std::floor(lonDeg / 30.0));
    const uint32_t rows = section.length / 4;
    // Leftmost row not before (latitude degree, band).
    uint32_t lo = 0, hi = rows;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        DbKey row;
        GridRowKey k;
        if (!readRowKey(section, mid, &row, &k)) return *altitude;
        if (k.lat < latDegree || (k.lat == latDegree && k.band < band)) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= rows) return *altitude;
    DbKey row;
    GridRowKey k;
    // The search gives the place where the row would be, so it must still be checked that this is
    // the row wanted.
    if (!readRowKey(section, lo, &row, &k) || k.lat != latDegree || k.band != band) return *altitude;
    int64_t length = kDbGridLastRowSize;
    if (lo + 1 < rows) {
        uint8_t b[4];
        if (!DbReadAt(b, section.key + (lo + 1) * 4, 4)) return *altitude;
        // A row has no length of its own; it reaches to the start of the next one, and the last
        // row uses a fixed size. The 64-bit difference turns negative, instead of wrapping, when
        // the next key is lower.
        length = static_cast<int64_t>(readLe32(b)) - row;
    }
    if (length < static_cast<int64_t>(kDbGridRowHeader)) return *altitude;   // rows out of order
    uint16_t value = kGridAltBeyondRow;
    uint8_t h[kDbGridRowHeader];
    if (!DbReadAt(h, row, sizeof h)) return *altitude;
    // The upper five bits are the first stored degree within the band. In band -5 a value of 20
    // gives -130, so degree -123 is cell 7. Degrees outside the stored cells keep
    // kGridAltBeyondRow.
    const int first = (h[2] >> 3) + band * 30;
    const int64_t index = lonDegree - first;
    if (length > static_cast<int64_t>(kDbGridRowHeader) && index >= 0 && index < length - static_cast<int64_t>(kDbGridRowHeader)) {
        uint8_t v = 0;
        if (!DbReadAt(&v, row + kDbGridRowHeader + static_cast<uint32_t>(index), 1)) return *altitude;
        value = v;
    }
    *altitude = value == 0 ? kGridAltNone : value;
    return *altitude;
}

// Raises `maximum` to the highest grid value found along the great circle. The caller must set it
// beforehand, since its value takes part in every comparison.
void DbGridAltAlongTrack(Semicircle fromLat, Semicircle fromLon, Semicircle toLat, Semicircle toLon,
                         int16_t* maximum, const DbSection& section)
{
    constexpr double kStepNm = 5.0;
    constexpr uint32_t kMaxSteps = 5000;   // 25,000 NM: more than any track on the earth
    double lat = fromLat * kDegreesPerSemicircle, lon = fromLon * kDegreesPerSemicircle;
    const double toLatDeg = toLat * kDegreesPerSemicircle, toLonDeg = toLon * kDegreesPerSemicircle;
    auto altAt = [&](double la, double lo) {
        uint16_t a = kGridAltNone;
        return static_cast<int16_t>(DbGridAltAt(GeoSemicirclesFromDegrees(la), GeoSemicirclesFromDegrees(lo), &a, section));
    };
    // Reads the grid 5 NM to one side of the current point, at a right angle to the course. It
    // uses `lat` and `lon` as they are at the call, so it has to follow the move of the step.
    auto aside = [&](double course, double side) {
        double back, la, lo;
        GeoDirect(lat, lon, GeoArcFromNm(kStepNm), course + side, back, la, lo);
        return altAt(la, lo);
    };
    for (uint32_t step = 0; step < kMaxSteps; ++step) {
        double nm = 0, course = 0;
        GeoInverse(lat, lon, toLatDeg, toLonDeg, nm, course);
        const Semicircle curLat = GeoSemicirclesFromDegrees(lat), curLon = GeoSemicirclesFromDegrees(lon);
        // At the end point, or less than a step from it (a track along a parallel or a meridian
        // shares one coordinate with its end all the way, so only reaching the end counts).
        if ((curLat == toLat && curLon == toLon) || (step > 0 && nm < kStepNm)) {
            *maximum = std::max({*maximum, aside(course, -kHalfPi), aside(course, kHalfPi), altAt(lat, lon)});
            return;
        }
        if (step > 0) {
            double back;
            // Moves the current point 5 NM on, in place. The course is then measured anew, because
            // the bearing along a great circle changes on the way.
            GeoDirect(lat, lon, GeoArcFromNm(kStepNm), course, back, lat, lon);
            GeoInverse(lat, lon, toLatDeg, toLonDeg, nm, course);
        }
        int16_t m = std::max({*maximum, aside(course, -kHalfPi), aside(course, kHalfPi)});
        if (step > 0) m = std::max(m, altAt(lat, lon));
        *maximum = m;
        // Once the running maximum equals the no-value marker, the walk ends and the caller gets
        // that marker.
        if (*maximum == static_cast<int16_t>(kGridAltNone)) return;
    }
}

// ---- airway records, for every reader --------------------------------------------------------------

DbAirwayPoint DbAirwayReadPoint(DbKey point)
{
    DbAirwayPoint p;
    uint8_t b[kDbAwyAltWordOther + 2];
    if (point == 0 || !DbReadAt(b, point, sizeof b)) return p;
    const uint16_t w0 = readLe16(b);
    p.ok = true;
    // Bits 4 and 5 are the kind, bits 7 and 8 the direction, and the low four bits choose where
    // the altitude word is. 0x0121 gives kind 2, direction 2 and the altitude place of layout 1.
    p.kind = static_cast<uint8_t>((w0 >> 4) & 3);
    p.direction = static_cast<uint8_t>((w0 >> 7) & 3);
    p.list = readLe16(b + 2) & 3;
    // Keeps the list within 1 to 3, which callers rely on when they index with list - 1.
    if (p.list == 0) p.list = 1;
    p.waypoint = readLe32(b + kDbAwyWaypointOff);
    std::memcpy(p.name, b + kDbAwyNameOff, kDbAwyNameSize);
    p.altitude = readLe16(b + ((w0 & 0xF) == 1 ? kDbAwyAltWordLayout1 : kDbAwyAltWordOther));
    return p;
}

DbKey DbAirwayEntryPoint(uint32_t reference)
{
    uint8_t b[4];
    return DbReadAt(b, reference, 4) ? readLe32(b) : 0;
}

// Copies the airway references at the end of a waypoint record and gives its position. Returns
// false for other record types, for a record without a tail and for a tail whose size does not fit
// its count. The position is written only on success, while `tail` may already have been
// overwritten on failure.
bool DbAirwayReadTail(DbKey key, uint8_t tail[kDbMaxTailLength], Semicircle* lat, Semicircle* lon)
{
    DbRecordHeader h{};
    if (!DbReadAt(&h, key, sizeof h)) return false;
    uint32_t fixed = 0;
    switch (DbHeaderType(h)) {
    case DBR_INTERSECTION:
        fixed = kDbIntFixedSize;
        break;
    case DBR_VOR: {
        uint8_t b[2];
        if (!DbReadAt(b, key + kDbVorFreqOff, 2)) return false;
        // The top four bits of the word give the number of extra bytes between the fixed part and
        // the tail: 0x3000 adds 3. The NDB case does the same with a 32-bit word.
        fixed = kDbVorFixedSize + (readLe16(b) >> 12);
        break;
    }
    case DBR_NDB: {
        uint8_t b[4];
        if (!DbReadAt(b, key + kDbNdbWordOff, 4)) return false;
        fixed = kDbNdbFixedSize + (readLe32(b) >> 28);
        break;
    }
    default: return false;
    }
    const uint32_t length = DbHeaderLength(h), start = kDbHeaderSize + fixed;
    if (length <= start || length - start > kDbMaxTailLength) return false;
    const uint32_t n = length - start;
    // The count must account for the tail exactly: 3 references need 3 * 4 + 1 = 13 bytes.
    if (!DbReadAt(tail, key + start, n) || tail[0] * 4u + 1 != n) return false;
    DbHeaderPosition(&h, lat, lon);
    return true;
}

/*
 * Keeps a collection as a header object and a doubly linked chain of pages, each page an object at
 * offset 0 of a block of its own, with a 14-byte head and as many elements as fit in 1999 bytes.
 * Element i lives on page i / perPage at slot i % perPage, so appends fill pages in order and only
 * the last can be partly full. The header can also name a second collection of 4-byte page block
 * numbers, which turns finding page p into one indexed read instead of a walk along the links.
 * Every page is locked through LockPage, and an element handed out keeps its block pinned after
 * its page is released.
 */
#include "components/store/QardoCollection.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoStatus.h"
#include "platform/ByteOrder.h"

using namespace qardo;

namespace {

// Header fields.
constexpr uint32_t kMarker = 0;
// Big-endian header offsets after the 16-bit marker (value 1): 32-bit count and page count, 16-bit
// element size, 32-bit page-list id, first and last page ids, then one byte with the kind given to
// new pages.
constexpr uint32_t kCount = 2;
constexpr uint32_t kPages = 6;
constexpr uint32_t kElementSize = 10;
constexpr uint32_t kPageList = 12;
constexpr uint32_t kFirst = 16;
constexpr uint32_t kLast = 20;
constexpr uint32_t kPageKind = 24;
constexpr uint32_t kHeaderBytes = 28;

// Page fields.
constexpr uint32_t kPageMarker = 0;
// Page offsets after the 16-bit marker (value 2): 32-bit element count, next and previous page
// ids, then the elements, which may fill kPageRoom bytes; 4-byte elements give 1999 / 4 = 499 per
// page.
constexpr uint32_t kPageCount = 2;
constexpr uint32_t kPageNext = 6;
constexpr uint32_t kPagePrev = 10;
constexpr uint32_t kPageElements = 14;
constexpr uint32_t kPageBytes = 2014;
constexpr uint32_t kPageRoom = 1999;

unsigned char* Bytes(QardoCollection* c) {
    return reinterpret_cast<unsigned char*>(c);
}
const unsigned char* Bytes(const QardoCollection* c) {
    return reinterpret_cast<const unsigned char*>(c);
}

uint32_t PerPage(const unsigned char* h) {
    return kPageRoom / GetBE16(h + kElementSize);
}

// A locked page with a good marker and a count that fits, or null (released again).
unsigned char* LockPage(uint32_t id, const unsigned char* header, void* state) {
    // Id 0 is how links and the header mark "no page" and returns null without setting an error
    // here; a page always starts its block, so an id with another offset cannot be one.
    if (id == 0 || OffsetOfId(id) != 0)
        return nullptr;
    unsigned char* page = QardoLockObject(id, state);
    if (!page)
        return nullptr;
    // The count must not exceed PerPage for this collection's element size, so slots taken from it
    // stay inside the page; a failed check is reported as a checksum error.
    if (QardoGetObjectSize(page) < kPageBytes || GetBE16(page + kPageMarker) != 2 ||
        GetBE32(page + kPageCount) > PerPage(header)) {
        QardoReleaseObject(page, 0, state);
        if (Db* db = DbOf(state))
            db->lastError = QARDO_E_CHECKSUM;
        return nullptr;
    }
    return page;
}

// The page's element `slot`, pinned; the page itself is released.
unsigned char* PinElement(unsigned char* page, const unsigned char* header, uint32_t slot,
                          uint8_t dirty, void* state) {
    // Pinning before the release keeps the block's lock count above zero between the two calls;
    // the page goes back with `dirty`, which an append sets because it raised the page count.
    unsigned char* element = page + kPageElements + GetBE16(header + kElementSize) * slot;
    QardoPinBlock(element, state);
    QardoReleaseObject(page, dirty, state);
    return element;
}

// The page an element lies in (a page is always at offset 0 of its block).
unsigned char* PageOf(unsigned char* element, void* state) {
    uint16_t s = QardoSlotOf(state, element);
    return s ? Data(SlotImage(DbOf(state), s)) + 2 : nullptr;
}

} // namespace

QardoCollection* QardoCreateCollection(uint32_t headerId, uint16_t elementSize, uint8_t kind,
                                       uint8_t withPageList, void* state) {
    if (elementSize == 0 || elementSize > kPageRoom)
        return nullptr;
    unsigned char* h = QardoAllocObject(headerId, kHeaderBytes, kind, state);
    if (!h)
        return nullptr;
    PutBE16(h + kMarker, 1);
    PutBE16(h + kElementSize, elementSize);
    h[kPageKind] = kind;
    // The page list is itself a collection of 4-byte elements created without a page list of its
    // own, so the recursion stops after one level; it is closed dirty at once and only its id
    // stays in the header. If it cannot be made, the new header is freed and creation fails.
    if (withPageList) {
        uint32_t listId = 0;
        QardoCollection* list = nullptr;
        if (QardoFindSpace(&listId, kHeaderBytes, kKindPageList, 0, state) == 0)
            list = QardoCreateCollection(listId, 4, kKindPageList, 0, state);
        if (!list) {
            QardoFreeObject(h, state);
            return nullptr;
        }
        QardoCloseCollection(list, 1, state);
        PutBE32(h + kPageList, listId);
    }
    return reinterpret_cast<QardoCollection*>(h);
}

QardoCollection* QardoOpenCollection(uint32_t headerId, void* state) {
    unsigned char* h = QardoLockObject(headerId, state);
    if (!h)
        return nullptr;
    uint16_t e = GetBE16(h + kElementSize);
    // Rejects a header whose pages could not hold its count, with the product in 64 bits so a
    // large page count cannot wrap. Example: 4-byte elements give 499 per page, so a count of 1000
    // needs at least 3 pages.
    if (QardoGetObjectSize(h) < kHeaderBytes || GetBE16(h + kMarker) != 1 || e == 0 ||
        e > kPageRoom || uint64_t(GetBE32(h + kPages)) * (kPageRoom / e) < GetBE32(h + kCount)) {
        QardoReleaseObject(h, 0, state);
        if (Db* db = DbOf(state))
            db->lastError = QARDO_E_CHECKSUM;
        return nullptr;
    }
    return reinterpret_cast<QardoCollection*>(h);
}

int16_t QardoCloseCollection(QardoCollection* collection, uint8_t dirty, void* state) {
    return QardoReleaseObject(Bytes(collection), dirty, state);
}

uint32_t QardoGetElementCount(const QardoCollection* c) {
    return c ? GetBE32(Bytes(c) + kCount) : 0;
}

uint16_t QardoGetElementSize(const QardoCollection* c) {
    return c ? GetBE16(Bytes(c) + kElementSize) : 0;
}

uint32_t QardoCollectionId(const QardoCollection* c, void* state) {
    return QardoObjectIdOf(Bytes(c), state);
}

unsigned char* QardoAppendElement(QardoCollection* collection, uint32_t* index, void* state) {
    if (!collection)
        return nullptr;
    unsigned char* h = Bytes(collection);
    uint32_t count = GetBE32(h + kCount);
    uint32_t pages = GetBE32(h + kPages);
    uint32_t perPage = PerPage(h);
    // Example with 499 per page: count 998 gives page 2, slot 0; with 2 pages that page does not
    // exist yet, so one is made and pageId is replaced by its id.
    uint32_t p = count / perPage, slot = count % perPage;
    uint8_t kind = h[kPageKind];
    uint32_t pageId = GetBE32(h + kLast);
    if (!pages || p >= pages) {
        // A new page in a block of its own. It is finished and released before the page list
        // and the old last page are touched, so that few blocks are pinned at a time.
        uint32_t last = pages ? GetBE32(h + kLast) : 0;
        if (QardoFindSpace(&pageId, kPageBytes, kind, 1, state) != 0)
            return nullptr;
        unsigned char* fresh = QardoAllocObject(pageId, kPageBytes, kind, state);
        if (!fresh)
            return nullptr;
        PutBE16(fresh + kPageMarker, 2);
        PutBE32(fresh + kPagePrev, last);
        QardoReleaseObject(fresh, 1, state);
        // The page list gets the new page's block number before anything else changes; if that
        // append fails, the new page is freed and the header and chain stay as they were.
        if (uint32_t listId = GetBE32(h + kPageList)) {
            QardoCollection* list = QardoOpenCollection(listId, state);
            uint32_t at;
            unsigned char* e = list ? QardoAppendElement(list, &at, state) : nullptr;
            if (e) {
                PutBE32(e, BlockOfId(pageId));
                QardoReleaseElement(e, 1, state);
            }
            if (list)
                QardoCloseCollection(list, 1, state);
            if (!e) {
                if (unsigned char* undo = QardoLockObject(pageId, state))
                    QardoFreeObject(undo, state);
                return nullptr;
            }
        }
        if (last) {
            if (unsigned char* old = LockPage(last, h, state)) {
                PutBE32(old + kPageNext, pageId);
                QardoReleaseObject(old, 1, state);
            }
        } else {
            PutBE32(h + kFirst, pageId);
        }
        PutBE32(h + kLast, pageId);
        PutBE32(h + kPages, pages + 1);
        QardoMarkChanged(h, state);
    }
    // The page is locked again and checked; the header count and the page count are raised only
    // after that lock succeeded, so a failure here leaves both counts unchanged.
    unsigned char* page = LockPage(pageId, h, state);
    if (!page)
        return nullptr;
    *index = count;
    PutBE32(h + kCount, count + 1);
    QardoMarkChanged(h, state);
    PutBE32(page + kPageCount, GetBE32(page + kPageCount) + 1);
    return PinElement(page, h, slot, 1, state);
}

unsigned char* QardoGetElement(QardoCollection* collection, uint32_t index, void* state) {
    if (!collection)
        return nullptr;
    unsigned char* h = Bytes(collection);
    uint32_t pages = GetBE32(h + kPages);
    uint32_t perPage = PerPage(h);
    uint32_t p = index / perPage, slot = index % perPage;
    if (index >= GetBE32(h + kCount) || p >= pages)
        return nullptr;
    unsigned char* page = nullptr;
    if (uint32_t listId = GetBE32(h + kPageList)) {
        QardoCollection* list = QardoOpenCollection(listId, state);
        if (!list)
            return nullptr;
        // Element p of the page list is the block number of page p; MakeId with offset 0 turns it
        // back into the page's id, since pages start their blocks.
        page = LockPage(MakeId(QardoGetElementId(list, p, state), 0), h, state);
        QardoCloseCollection(list, 0, state);
    } else {
        // Along the page links from the nearer end.
        bool fromLast = p >= pages / 2;
        page = LockPage(GetBE32(h + (fromLast ? kLast : kFirst)), h, state);
        for (uint32_t step = fromLast ? pages - p - 1 : p; page && step > 0; --step) {
            uint32_t other = GetBE32(page + (fromLast ? kPagePrev : kPageNext));
            QardoReleaseObject(page, 0, state);
            page = LockPage(other, h, state);
        }
    }
    if (!page)
        return nullptr;
    if (slot >= GetBE32(page + kPageCount)) {
        QardoReleaseObject(page, 0, state);
        return nullptr;
    }
    return PinElement(page, h, slot, 0, state);
}

uint32_t QardoGetElementId(QardoCollection* collection, uint32_t index, void* state) {
    unsigned char* e = QardoGetElement(collection, index, state);
    if (!e)
        return 0;
    uint32_t id = GetBE32(e);
    QardoReleaseElement(e, 0, state);
    return id;
}

unsigned char* QardoFirstElement(QardoCollection* collection, void* state) {
    return QardoGetElement(collection, 0, state);
}

unsigned char* QardoLastElement(QardoCollection* collection, void* state) {
    uint32_t count = QardoGetElementCount(collection);
    return count ? QardoGetElement(collection, count - 1, state) : nullptr;
}

namespace {

// The element `step` (+1 or -1) places from `element`, crossing pages through their links; the
// given element stays pinned.
unsigned char* Neighbour(QardoCollection* collection, unsigned char* element, int step,
                         void* state) {
    // The page is found through the cache slot that holds the element, and the element's index
    // from its distance to the page's first element.
    unsigned char* page = PageOf(element, state);
    if (!collection || !page || GetBE16(page + kPageMarker) != 2)
        return nullptr;
    const unsigned char* h = Bytes(collection);
    uint32_t e = GetBE16(h + kElementSize);
    uint32_t count = GetBE32(page + kPageCount);
    uint32_t at = uint32_t(element - page - kPageElements) / e;
    // A neighbour on the same page lies in the same block, so one more pin is enough and the page
    // is not locked.
    if (step > 0 && at + 1 < count) {
        QardoPinBlock(element + e, state);
        return element + e;
    }
    if (step < 0 && at > 0 && at <= count) {
        QardoPinBlock(element - e, state);
        return element - e;
    }
    // Otherwise the linked page: a link of 0 at either end of the chain makes LockPage return
    // null, which ends the walk; an empty neighbour page ends it too.
    unsigned char* other = LockPage(GetBE32(page + (step > 0 ? kPageNext : kPagePrev)), h, state);
    if (!other)
        return nullptr;
    uint32_t otherCount = GetBE32(other + kPageCount);
    if (otherCount == 0) {
        QardoReleaseObject(other, 0, state);
        return nullptr;
    }
    return PinElement(other, h, step > 0 ? 0 : otherCount - 1, 0, state);
}

} // namespace

unsigned char* QardoNextElement(QardoCollection* collection, unsigned char* element, void* state) {
    return Neighbour(collection, element, 1, state);
}

unsigned char* QardoPrevElement(QardoCollection* collection, unsigned char* element, void* state) {
    return Neighbour(collection, element, -1, state);
}

// Lowers the pin taken when the element was handed out, with `dirty` marking its block changed.
int16_t QardoReleaseElement(unsigned char* element, uint8_t dirty, void* state) {
    if (!element)
        return QARDO_E_NULL;
    QardoUnpinBlock(element, dirty, state);
    return 0;
}

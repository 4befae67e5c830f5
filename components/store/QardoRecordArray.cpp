// The sorted record array that a sort attaches to a node, and its cursor.
#include "components/store/QardoQuery.h"

#include <new>

// A count of 0 still gets a one-element buffer, so a returned array always has non-null data; the
// cursor position starts at 0.
QardoRecordArray* QardoNewRecordArray(uint32_t count) {
    auto* array = new (std::nothrow) QardoRecordArray{nullptr, count, 0};
    if (!array)
        return nullptr;
    array->data = new (std::nothrow) QardoRecordArray::Element[count ? count : 1];
    if (!array->data) {
        delete array;
        return nullptr;
    }
    return array;
}

void QardoFreeRecordArray(QardoRecordArray* array) {
    if (!array)
        return;
    delete[] array->data;
    delete array;
}

QardoRecordArray::Element* QardoArrayData(QardoRecordArray* array) {
    return array ? array->data : nullptr;
}

uint32_t QardoArrayFirst(QardoRecordArray* array) {
    if (!array)
        return kQardoNoRecord;
    array->position = 0;
    return QardoArrayNext(array);
}

// position is the index that Next returns next. Prev steps back first, so on [5, 7, 9] First and
// Next leave position 2, and Prev then gives 7 again, not 5.
uint32_t QardoArrayNext(QardoRecordArray* array) {
    if (!array || array->position >= array->count)
        return kQardoNoRecord;
    return array->data[array->position++].record;
}

uint32_t QardoArrayPrev(QardoRecordArray* array) {
    if (!array || array->position == 0)
        return kQardoNoRecord;
    return array->data[--array->position].record;
}

// position is left just past the element, so a following Next continues after it.
uint32_t QardoArrayAt(QardoRecordArray* array, uint32_t position) {
    if (!array || position >= array->count)
        return kQardoNoRecord;
    array->position = position + 1;
    return array->data[position].record;
}

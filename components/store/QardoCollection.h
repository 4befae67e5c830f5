#pragma once

#include <cstdint>

// Persistent collections: growable arrays of fixed-size elements in volume blocks. An open
// collection is its locked 28-byte header; an element handed out pins its page's block until
// QardoReleaseElement. Element bytes are raw; ids kept in them are big-endian.
struct QardoCollection;

QardoCollection* QardoCreateCollection(uint32_t headerId, uint16_t elementSize, uint8_t kind,
                                       uint8_t withPageList, void* state);
QardoCollection* QardoOpenCollection(uint32_t headerId, void* state);
int16_t QardoCloseCollection(QardoCollection* collection, uint8_t dirty, void* state);
uint32_t QardoGetElementCount(const QardoCollection* collection);
uint16_t QardoGetElementSize(const QardoCollection* collection);
uint32_t QardoCollectionId(const QardoCollection* collection, void* state);

unsigned char* QardoAppendElement(QardoCollection* collection, uint32_t* index, void* state);
unsigned char* QardoGetElement(QardoCollection* collection, uint32_t index, void* state);
// The id kept at the start of element `index` (released again); 0 when there is no such element.
uint32_t QardoGetElementId(QardoCollection* collection, uint32_t index, void* state);
unsigned char* QardoFirstElement(QardoCollection* collection, void* state);
unsigned char* QardoLastElement(QardoCollection* collection, void* state);
// The neighbouring element, pinned (the given one stays pinned); null at either end.
unsigned char* QardoNextElement(QardoCollection* collection, unsigned char* element, void* state);
unsigned char* QardoPrevElement(QardoCollection* collection, unsigned char* element, void* state);
int16_t QardoReleaseElement(unsigned char* element, uint8_t dirty, void* state);

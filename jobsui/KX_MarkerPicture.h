#pragma once

#include "jobs/KX_MarkerArray.h"

#include <QImage>

class QPainter;

// The two 32 x 32 pictures of a plate marker (191 not selected, 192 selected): a cross in a ring
// whose centre, pixel (9, 9), lies on the marker's position; the rest is transparent.
namespace KX_MarkerPicture {

// The picture of that resource number; a null image for any other number.
QImage Load(int resource);

// Draws the marker's picture with its pixel (9, 9) on the marker's position in drawing units.
void Draw(QPainter& painter, const KX_Marker& marker, const KX_MarkerArray::ToDrawing& toDrawing);

} // namespace KX_MarkerPicture

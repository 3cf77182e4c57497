/*
 * Wraps a framework box in a public class: arguments are converted to framework types, the
 * framework box does the geometry, and vector results are converted back. Each object owns one
 * heap-allocated framework box, made in its constructor and freed in its destructor, so a copy
 * gets a box of its own.
 */
#include "qen/BoundingBox.h"

#include "qen/Convert.h"
#include "qen/Mat4d.h"
#include "wvk/BoundingBox.h"

namespace qen {

BoundingBox::BoundingBox() : m_box(new wvk::BoundingBox) {}

BoundingBox::BoundingBox(const Vec3d& min, const Vec3d& max)
    : m_box(new wvk::BoundingBox(Convert::toWvkVec3d(min), Convert::toWvkVec3d(max))) {}

BoundingBox::BoundingBox(const BoundingBox& other) : m_box(new wvk::BoundingBox(*other.m_box)) {}

BoundingBox& BoundingBox::operator=(const BoundingBox& other) {
    // Copied before the old box is deleted, so assigning an object to itself works and a throwing
    // allocation leaves the old box in place.
    wvk::BoundingBox* copy = new wvk::BoundingBox(*other.m_box);
    delete m_box;
    m_box = copy;
    return *this;
}

BoundingBox::~BoundingBox() {
    delete m_box;
}

void BoundingBox::reset() {
    m_box->reset();
}

bool BoundingBox::isValid() const {
    return m_box->isValid();
}

void BoundingBox::add(const Vec3d& point) {
    m_box->add(Convert::toWvkVec3d(point));
}

void BoundingBox::add(const BoundingBox& box) {
    m_box->add(*box.m_box);
}

const BoundingBox BoundingBox::operator+(const BoundingBox& box) const {
    // Works on a copy, so neither operand changes.
    BoundingBox result(*this);
    result.add(box);
    return result;
}

Vec3d BoundingBox::center() const {
    return Convert::toVec3d(m_box->center());
}

Vec3d BoundingBox::extent() const {
    return Convert::toVec3d(m_box->extent());
}

double BoundingBox::radius() const {
    return m_box->radius();
}

Vec3d BoundingBox::minimum() const {
    return Convert::toVec3d(m_box->minimum());
}

Vec3d BoundingBox::maximum() const {
    return Convert::toVec3d(m_box->maximum());
}

void BoundingBox::transform(const Mat4d& matrix) {
    m_box->transform(Convert::toWvkMat4d(matrix));
}

} // namespace qen

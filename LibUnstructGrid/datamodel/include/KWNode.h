#pragma once

// One node as it travels between node sets and their callers.

#include "KWTypes.h"
#include "KWVector.h"

class KWNode {
public:
    KWNode() : m_id(-1), m_position(), m_userId(-1) {}
    KWNode(int id, double x, double y, double z, int userId) : m_id(id), m_position(x, y, z), m_userId(userId) {}
    KWNode(const KWVector& position, int id, int userId) : m_id(id), m_position(position), m_userId(userId) {}

    void Set(const KWVector& position, int id, int userId)
    {
        m_position = position;
        m_id = id;
        m_userId = userId;
    }
    void Translate(const KWVector& offset) { m_position += offset; }

    // -1 = none.
    int m_id;
    KWVector m_position;
    // -1 = none.
    int m_userId;
};

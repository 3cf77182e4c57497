#pragma once

// What KWDataFEMPart::ProbeResults fills: the probe points (a node set whose
// coordinates are the points) and one scalar and one vector per point. Each
// member is held by counted reference; the results start empty with node
// mapping, since they hold one value per probe point.

#include "KWTypes.h"

class KWDataPartScalarResult;
class KWDataPartVectorResult;
class KWNodes;

class KWProbeTarget {
public:
    // An empty point set and empty results.
    KWProbeTarget();
    ~KWProbeTarget();
    KWProbeTarget(const KWProbeTarget&) = delete;
    KWProbeTarget& operator=(const KWProbeTarget&) = delete;

    KWNodes* GetPoints() const { return m_pPoints; }
    KWDataPartScalarResult* GetScalars() const { return m_pScalars; }
    KWDataPartVectorResult* GetVectors() const { return m_pVectors; }
    // Each takes a reference to the new member (null allowed) and releases
    // the old one.
    void SetPoints(KWNodes* points);
    void SetScalars(KWDataPartScalarResult* scalars);
    void SetVectors(KWDataPartVectorResult* vectors);

private:
    KWNodes* m_pPoints;
    KWDataPartScalarResult* m_pScalars;
    KWDataPartVectorResult* m_pVectors;
};

#pragma once

// The part, grid and particle trace records of the precomputed item and
// surface blocks, with the part and grid attributes of their documents.

#include "wvk/XmlDocument.h"

// One part: an indexed face set block with its node block and the result
// blocks mapped on it.
struct KWFxPrecomputedPart {
    int m_ifsBlockID = -1;
    int m_nodeBlockID = -1;
    int m_fringesResultBlockID = -1;
    // A KWFEMResultMappingType.
    int m_fringesResultMapping = 1;
    int m_vectorResultBlockID = -1;
};

struct KWFxPrecomputedGrid {
    int m_nodeBlockID = -1;
    int m_numI = -1;
    int m_numJ = -1;
    int m_computedResultBlockID = -1;
    int m_scalarResultBlockID = -1;
    int m_vectorResultBlockID = -1;
};

struct KWFxPrecomputedParticleTrace {
    int m_positionNodeBlockID = -1;
    int m_timeResultBlockID = -1;
    int m_scalarResultBlockID = -1;
    int m_vectorResultBlockID = -1;
};

// Part attributes shared with the precomputed surface blocks.
void KWFxReadPrecomputedPart(const wvk::XmlElement* element, KWFxPrecomputedPart* part);
void KWFxWritePrecomputedPart(wvk::XmlElement* element, const KWFxPrecomputedPart& part);
void KWFxReadPrecomputedGrid(const wvk::XmlElement* element, KWFxPrecomputedGrid* grid);
void KWFxWritePrecomputedGrid(wvk::XmlElement* element, const KWFxPrecomputedGrid& grid);

#pragma once

// A small model whose cut lies in clip space, for drawing the cut's
// drawables with identity matrices.

#include "KWElementType.h"
#include "KWFEMResultTypes.h"
#include "KWNodes.h"
#include "KWOCutPlaneParameters.h"
#include "KWODataFEMGeometry.h"
#include "KWOFeatureExtractionResult.h"
#include "KWRealArray.h"
#include "KWVectorArray.h"

#include <memory>
#include <vector>

// A quadrilateral shell standing on edge (element 0) above two hexahedra
// side by side (elements 1 and 2), placed so that the cut through
// z = 0 lands in clip space on pixel edges of the 64 x 48 framebuffer: the
// hexahedra cover pixel columns 8-31 and 32-55 of rows 12-35, and the shell's
// cut is a segment along the centre of row 43 from column 8 to column 56.
struct ClipSpaceCut {
    ClipSpaceCut()
    {
        KWVectorArray* coordinates = new KWVectorArray();
        for (double z : {-0.5, 0.5}) {
            for (double y : {-0.5, 0.5}) {
                for (double x : {-0.75, 0.0, 0.75})
                    coordinates->Add(KWVector(x, y, z));
            }
        }
        for (const KWVector& p : {KWVector(-0.75, kLineY, -0.5), KWVector(0.75, kLineY, -0.5),
                                  KWVector(0.75, kLineY, 0.5), KWVector(-0.75, kLineY, 0.5)})
            coordinates->Add(p);
        nodes = new KWNodes(coordinates);
        elements = new KWDataFEMElements();
        const int hex0[] = {0, 1, 4, 3, 6, 7, 10, 9};
        const int hex1[] = {1, 2, 5, 4, 7, 8, 11, 10};
        const int shell[] = {12, 13, 14, 15};
        elements->AddElement(KWFEM_QUAD, shell, 4, -1, -1);
        elements->AddElement(KWFEM_HEXAHEDRON, hex0, 8, -1, -1);
        elements->AddElement(KWFEM_HEXAHEDRON, hex1, 8, -1, -1);
        part = new KWDataFEMPart();
        part->AddRef();
        part->SetID(3);
        part->SetNodes(nodes);
        part->SetElements(elements);
    }
    ~ClipSpaceCut() { part->Release(); }
    ClipSpaceCut(const ClipSpaceCut&) = delete;
    ClipSpaceCut& operator=(const ClipSpaceCut&) = delete;

    std::unique_ptr<KWFeatureExtractionResult> Cut(int scalarMapping, const std::vector<double>& scalars,
                                                   const std::vector<KWVector>& vectors = {}) const
    {
        KWCutPlaneParameters plane;
        plane.SetPlanePoint(KWVector(0, 0, 0));
        plane.SetPlaneNormal(KWVector(0, 0, 1));
        plane.SetTolerance(1e-6);
        KWRealArray scalarValues;
        for (double v : scalars)
            scalarValues.Add(v);
        KWVectorArray vectorValues;
        for (const KWVector& v : vectors)
            vectorValues.Add(v);
        return std::unique_ptr<KWFeatureExtractionResult>(
            part->ComputeCutPlane(plane, scalarMapping, KWFEM_RESMAPPING_ELEMENT, nodes, nullptr, &scalarValues,
                                  vectors.empty() ? nullptr : &vectorValues, KWFEM_RESMAPPING_NODES, nullptr));
    }

    // The centre of pixel row 43.
    static constexpr double kLineY = 43.5 / 24.0 - 1.0;

    KWNodes* nodes;
    KWDataFEMElements* elements;
    KWDataFEMPart* part;
};

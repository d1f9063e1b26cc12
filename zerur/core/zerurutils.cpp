/*
 * Writes the fields of three records as "name = value" lines to a stream the caller has opened and
 * keeps open. The window and DSX dumps print their fields unconditionally, while the ICA matrix
 * dump decides from the record itself how much is worth printing. The functions share no state,
 * and none of them changes the record it prints.
 */
#include "zerur/core/zerurutils.h"

#include "zerur/core/zerurlog.h"

ZERUR_LOG_UNIT("zerur/core/zerurutils.cpp");

void Dump_ZeRurWindowRegion(const ZeRurWindowRegion_t* region, const char* prefix, FILE* file) {
    std::fprintf(file, "%sfullWidth = %u\n", prefix, region->fullWidth);
    std::fprintf(file, "%sfullHeight = %u\n", prefix, region->fullHeight);
    std::fprintf(file, "%swindowWidth = %u\n", prefix, region->windowWidth);
    std::fprintf(file, "%swindowHeight = %u\n", prefix, region->windowHeight);
    std::fprintf(file, "%swindowLeft = %d\n", prefix, region->windowLeft);
    std::fprintf(file, "%swindowTop = %d\n", prefix, region->windowTop);
}

namespace {
const char* DsxHostName(uint32_t host) {
    switch (host) {
        case 0u: return "IFE";
        case 1u: return "IPE";
        case 2u: return "GCE";
        default: return "Undefined";
    }
}
}  // namespace

void Dump_ZeRurContextDsx(const ZERUR_CONTEXT_DSX_TAG* context, const char* prefix, FILE* file) {
    // The host is printed both as a number and as a name, so an unknown value such as 7 still
    // shows up, as "7 ; Undefined".
    std::fprintf(file, "%shost = %d ; %s\n", prefix, static_cast<int>(context->host), DsxHostName(context->host));
    std::fprintf(file, "%sinW = %u\n", prefix, context->inW);
    std::fprintf(file, "%sinH = %u\n", prefix, context->inH);
    std::fprintf(file, "%soutW = %u\n", prefix, context->outW);
    std::fprintf(file, "%soutH = %u\n", prefix, context->outH);
    std::fprintf(file, "%sdownscaleX = %f\n", prefix, static_cast<double>(context->downscaleX));
    std::fprintf(file, "%sdownscaleY = %f\n", prefix, static_cast<double>(context->downscaleY));
    std::fprintf(file, "%soffsetX = %f\n", prefix, static_cast<double>(context->offsetX));
    std::fprintf(file, "%soffsetY = %f\n", prefix, static_cast<double>(context->offsetY));
}

void Dump_ZeRurIcaMatrices(const ZeRurIcaMatrices_t* matrices, const char* prefix, FILE* file) {
    std::fprintf(file, "%sperspectiveTransformEnable = %u\n", prefix, matrices->perspectiveTransformEnable);
    // A disabled record ends after its enable line; the remaining fields are not looked at.
    if (matrices->perspectiveTransformEnable == 0u) return;

    const uint32_t columns = matrices->perspetiveGeometryNumColumns;
    const uint32_t rows = matrices->perspectiveGeometryNumRows;
    // 64-bit product: a huge column count must not wrap into the accepted range.
    const uint64_t count = static_cast<uint64_t>(columns) * rows;
    // perspectiveTransformArray holds 81 floats, nine per matrix, so more than nine matrices would
    // send the loop below past its end. The error goes to the log, and the stream keeps only the
    // enable line.
    if (count > ZERUR_MAX_MATRICES) {
        ZERUR_LOG_ERROR("Wrong num of matrices cols:%u, rows:%u", columns, rows);
        return;
    }
    std::fprintf(file, "%sReusePerspectiveTransform = %u\n", prefix, matrices->ReusePerspectiveTransform);
    std::fprintf(file, "%sperspetiveGeometryNumColumns = %u\n", prefix, columns);
    std::fprintf(file, "%sperspectiveGeometryNumRows = %u\n", prefix, rows);
    const uint32_t values = 9u * static_cast<uint32_t>(count);
    // With zero rows or columns the whole array line is left out, rather than leaving a label
    // without values or a line end.
    if (values > 0u) {
        std::fprintf(file, "%sperspectiveTransformArray = ", prefix);
        for (uint32_t i = 0; i < values; ++i) {
            std::fprintf(file, i + 1u < values ? "%f, " : "%f\n",
                         static_cast<double>(matrices->perspectiveTransformArray[i]));
        }
    }
    std::fprintf(file, "%sperspectiveConfidence = %u\n", prefix, matrices->perspectiveConfidence);
    // Only bit 0 counts: a stored byte of 3 prints 1, a byte of 2 prints 0.
    std::fprintf(file, "%sbyPassAlignmentMatrixAdjustement = %u\n", prefix,
                 ZeRurFlagSet(matrices->byPassAlignmentMatrixAdjustement) ? 1u : 0u);
    std::fprintf(file, "%stransformDefinedOnWidth = %u\n", prefix, matrices->transformDefinedOnWidth);
    std::fprintf(file, "%stransformDefinedOnHeight = %u\n", prefix, matrices->transformDefinedOnHeight);
}

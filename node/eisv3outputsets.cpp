/*
 * Owns the heap arrays behind the algorithm's output records, one stabilisation and one distortion
 * record for each exposure in each of two sets. Allocate walks the sets and fills in records that
 * have no distortion grid yet; Release walks the same records, frees their arrays and clears the
 * pointers. The two records of an exposure share one distortion grid, which is owned through the
 * stabilisation record and only borrowed by the distortion record. The pointers inside the records
 * are the sole trace of the allocations, so overwriting one loses its array.
 */
#include "node/eisv3outputsets.h"

#include <cstdlib>

#include "node/eisv3log.h"

namespace {

// The sets are allocated by the node's PostPipelineCreate, whose name their messages carry.
constexpr char kFnPostPipelineCreate[] = "PostPipelineCreate";

}  // namespace

// Goes on to the remaining records after a failure, so each record that came up short gets its own
// log line. Arrays that were obtained stay in the records until Release.
bool EISV3OutputSets::Allocate(const char* identifier) {
    bool outputsFailed = false;
    for (uint32_t set = 0; set < 2; ++set) {
        for (uint32_t e = 0; e < kEISV3MaxExposures; ++e) {
            is_output_stabilize_s& stab = m_stabilizeOutputs[set][e];
            is_output_distortion_correction_s& dist = m_distortionOutputs[set][e];
            if (stab.distortion_grid.grid != nullptr) continue;  // allocated by an earlier call
            // calloc returns zeroed memory, so points the algorithm has not written yet read as
            // zero coordinates, not garbage.
            stab.distortion_grid.grid =
                static_cast<ZeRurWarpGridCoord_t*>(std::calloc(kEISV3GridPoints, sizeof(ZeRurWarpGridCoord_t)));
            stab.distortion_grid.gridExtrapolate =
                static_cast<ZeRurWarpGridCoord_t*>(std::calloc(kEISV3GridCorners, sizeof(ZeRurWarpGridCoord_t)));
            stab.stabilization_matrix.perspMatrices = static_cast<ZeRurPerspTransformSingle_t*>(
                std::calloc(kEISV3MaxMatrices, sizeof(ZeRurPerspTransformSingle_t)));
            stab.stabilization_grid.grid =
                static_cast<ZeRurWarpGridCoord_t*>(std::calloc(kEISV3GridPoints, sizeof(ZeRurWarpGridCoord_t)));
            stab.stabilization_grid.gridExtrapolate =
                static_cast<ZeRurWarpGridCoord_t*>(std::calloc(kEISV3GridCorners, sizeof(ZeRurWarpGridCoord_t)));
            // Room for a single matrix here and for the gyro alignment below, against
            // kEISV3MaxMatrices for stabilisation.
            dist.alignment_matrix_domain_undistorted.perspMatrices =
                static_cast<ZeRurPerspTransformSingle_t*>(std::calloc(1, sizeof(ZeRurPerspTransformSingle_t)));
            stab.gyro_alignment_matrix.perspMatrices =
                static_cast<ZeRurPerspTransformSingle_t*>(std::calloc(1, sizeof(ZeRurPerspTransformSingle_t)));
            // The distortion output feeds stabilisation: both records share its grid.
            dist.distortion_correction_grid.grid = stab.distortion_grid.grid;
            dist.distortion_correction_grid.gridExtrapolate = stab.distortion_grid.gridExtrapolate;
            if (stab.distortion_grid.grid == nullptr || stab.distortion_grid.gridExtrapolate == nullptr ||
                stab.stabilization_matrix.perspMatrices == nullptr || stab.stabilization_grid.grid == nullptr ||
                stab.stabilization_grid.gridExtrapolate == nullptr ||
                dist.alignment_matrix_domain_undistorted.perspMatrices == nullptr ||
                stab.gyro_alignment_matrix.perspMatrices == nullptr) {
                // A null among the printed pointers shows which array failed. The shared grid
                // appears twice, once through each record, and the last value is the address of
                // the distortion record itself.
                LOG_EIS_ERROR_IN(kFnPostPipelineCreate, "%s couldn't allocate memory %p %p %p %p %p %p %p %p %p %p",
                                 identifier, static_cast<void*>(stab.distortion_grid.grid),
                                 static_cast<void*>(stab.distortion_grid.gridExtrapolate),
                                 static_cast<void*>(stab.stabilization_matrix.perspMatrices),
                                 static_cast<void*>(stab.stabilization_grid.grid),
                                 static_cast<void*>(stab.stabilization_grid.gridExtrapolate),
                                 static_cast<void*>(stab.gyro_alignment_matrix.perspMatrices),
                                 static_cast<void*>(dist.distortion_correction_grid.grid),
                                 static_cast<void*>(dist.distortion_correction_grid.gridExtrapolate),
                                 static_cast<void*>(dist.alignment_matrix_domain_undistorted.perspMatrices),
                                 static_cast<void*>(&dist));
                outputsFailed = true;
            }
        }
    }
    return !outputsFailed;
}

// Can run more than once, as the destructor calls it again after an explicit call: free accepts
// null, and the pointers are cleared below.
void EISV3OutputSets::Release() {
    for (uint32_t set = 0; set < 2; ++set) {
        for (uint32_t e = 0; e < kEISV3MaxExposures; ++e) {
            is_output_stabilize_s& stab = m_stabilizeOutputs[set][e];
            is_output_distortion_correction_s& dist = m_distortionOutputs[set][e];
            // The shared distortion grid is freed through the stabilisation record alone; freeing
            // it through the distortion record too would be a double free.
            std::free(stab.distortion_grid.grid);
            std::free(stab.distortion_grid.gridExtrapolate);
            std::free(stab.stabilization_matrix.perspMatrices);
            std::free(stab.stabilization_grid.grid);
            std::free(stab.stabilization_grid.gridExtrapolate);
            std::free(stab.gyro_alignment_matrix.perspMatrices);
            std::free(dist.alignment_matrix_domain_undistorted.perspMatrices);
            stab.distortion_grid.grid = nullptr;
            stab.distortion_grid.gridExtrapolate = nullptr;
            stab.stabilization_matrix.perspMatrices = nullptr;
            stab.stabilization_grid.grid = nullptr;
            stab.stabilization_grid.gridExtrapolate = nullptr;
            stab.gyro_alignment_matrix.perspMatrices = nullptr;
            // The borrowed pointers are cleared as well, otherwise they would keep pointing at the
            // grid freed above.
            dist.distortion_correction_grid.grid = nullptr;
            dist.distortion_correction_grid.gridExtrapolate = nullptr;
            dist.alignment_matrix_domain_undistorted.perspMatrices = nullptr;
        }
    }
}

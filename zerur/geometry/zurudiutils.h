#pragma once
// Checks, text dumps and default setters of the shared geometry records.
//
// The checks log one message per failed condition and return the number of failures (0 =
// valid); they never stop early (except the aligned coordinate) and never change the record. A
// `mustBeZero` check treats the record as absent: it must be all zero. Plain ordered
// comparisons: a NaN component fails no range check.
//
// The dumps write INI-like text to the caller's open file: section lines "[NAME]", value lines
// "key = value" and the comment lines around the passes of an ICA stage. Keys are the prefix,
// the member name and "_" with the nested key. Record pointers must be valid; the leaf dumps
// (image size, normalised and pixel region) write "<prefix>ptr = 0" for a null pointer.
#include <cstdint>
#include <cstdio>

#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudirecords.h"

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------
uint32_t Validate_ImageDimensions(const ZeRurImageSize_t* dimension, bool mustBeZero);
uint32_t Validate_ZurUdiROI(const ZeRurRoi1x1* roi, bool mustBeZero);
// Absent: all four components zero; present: nothing is checked.
uint32_t Validate_ZurUdiROI_ICA(const ZeRurRoi1x1* roi, bool mustBeZero);
// As above for a pixel region, then its image size.
uint32_t Validate_ZeRurROI_ICA(const ZeRurROI_t* roi, bool mustBeZero);
// A normalised coordinate on whole pixels and on a multiple of `alignment` (the far edge needs no
// alignment); 0 or 1.
uint32_t Validate_AlignedCoord(float coordinate, unsigned dimension, unsigned alignment);
uint32_t Validate_AlignedROI(const ZeRurRoi1x1& roi, const ZeRurImageSize_t& size, unsigned alignment);
uint32_t Validate_ZeRurROI(const ZeRurROI_t* roi, bool mustBeZero);
uint32_t Validate_ZeRurROI(const ZeRurROI_t& roi, const ZeRurImageSize_t& minSize, const ZeRurImageSize_t& maxSize);
uint32_t Validate_ZurUdiCropAndScale(const ZurUdiCropAndScale* cs, bool mustBeZero);
// The regions of a present mapping are not range-checked.
uint32_t Validate_ZurUdiIcaMapping(const ZurUdiIcaMapping* mapping, bool mustBeZero);
uint32_t Validate_ZurUdiIcaMapping(const VorEzu2IcaMapping* mapping, bool mustBeZero);
uint32_t Validate_ZurUdiIcaPassMapping(const ZurUdiIcaPassMapping* mapping, bool mustBeZero, unsigned minPasses);
uint32_t Validate_ZurUdiIcaPassMapping(const VorEzu2IcaPassMapping* mapping, bool mustBeZero, unsigned minPasses,
                                       unsigned maxPasses);
uint32_t Validate_IpeStripingConfig(const ZurUdiIpeStripingConfig& cfg);
uint32_t Validate_IpeStripingConfig(const VorEzu2IpeStripingConfig& cfg);
uint32_t Validate_ResidualFovs(const VorEzu2ResidualFovs* fovs);
uint32_t Validate_IpeFovs(const ZeRurIpeFovs* fovs);
// 1 when the video IPE stage (three passes in both ICAs) is valid; otherwise logs
// "failed %d times" and returns 0.
int Validate_ZurUdiVideoIpeCalcFrame(const VorEzu2IpeFrameCfg* cfg);

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
void DumpImageDimensions(const ZeRurImageSize_t* dimension, const char* prefix, FILE* file);
void DumpZeRurFloat2(const ZeRurFloat2_t* value, const char* name, FILE* file, const char* prefix);
void DumpZurUdiROI(const ZeRurRoi1x1* roi, const char* prefix, FILE* file);
void DumpZeRurROI(const ZeRurROI_t* roi, const char* prefix, FILE* file);
void DumpZurUdiCropAndScale(const ZurUdiCropAndScale* cs, const char* prefix, FILE* file);
void DumpVorEzu2CropAndScale(const VorEzu2CropAndScale* cs, const char* prefix, FILE* file);
void DumpZurUdiGridROI(const ZurUdiGridRoi* gridRoi, FILE* file);
void DumpZurUdiIcaMapping(const ZurUdiIcaMapping* mapping, FILE* file);
void DumpZurUdiIcaMapping(const VorEzu2IcaMapping* mapping, FILE* file);
void DumpZurUdiIcaPassMapping(const ZurUdiIcaPassMapping* mapping, FILE* file, const char* icaNumber,
                              const char* prefix);
void DumpZurUdiIcaPassMapping(const VorEzu2IcaPassMapping* mapping, FILE* file, const char* icaNumber,
                              const char* prefix);
void DumpZurUdiIpeStripingConfig(const ZurUdiIpeStripingConfig* cfg, FILE* file);
void DumpZurUdiIpeStripingConfig(const VorEzu2IpeStripingConfig* cfg, FILE* file);
// One still stage: section "[stageName]", striping, then the ICA stages as "<stageName>_Ica1_...".
void Dump_IPEFrameConfig(const VorEzu2IpeFrameCfg* cfg, const char* stageName, FILE* file);
void Dump_ZurUdiIpeCfg(const VorEzu2IpeFrameCfg* cfg, const char* prefix, FILE* file);
// One video IPE stage: section "[FRAME_<n>_<tag>IPE]", keys under "Frame<n>_<tag>".
void Dump_ZurUdiVideoIpeFrameCfg(const VorEzu2IpeFrameCfg* cfg, const char* stageTag, FILE* file);
void Dump_ZurUdiResidualFovs(const VorEzu2ResidualFovs* fovs, FILE* file);

// ---------------------------------------------------------------------------------------------
// Defaults
// ---------------------------------------------------------------------------------------------
void SetDefaultsForZurUdiIcaMapping(ZurUdiIcaMapping& mapping);
// numPasses, and the defaults in the first numPasses (at most four) pass mappings.
void SetDefaultsForZurUdiIcaPassMapping(ZurUdiIcaPassMapping* mapping, unsigned numPasses);

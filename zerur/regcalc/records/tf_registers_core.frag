# Register words 0x000 to 0x174 of every TF register image: control, morphology, LNR geometry,
# transform refinement, then the packed tables (noise model, LNR tables, FS decision coefficients,
# a2/a3 parameters, FS-to-A maps, constant blending). Flags of the images that use it:
#   tf10      the first image: refinement starts unnamed and unchecked, wider block-size range
#   split044  word 0x044 in two ranges (bits 0-8 and 16-29) instead of one (bits 0-22)
#   tf23      one more control bit, a 3-bit output-crop size and the PSF flags in config1
# Fields the calculators fill but no check reads carry names of this code base.
  reg config0 {
    bits 0 NO_TEMPORAL_INPUT default=0
    bits 1 IS_FULL_PASS default=0
    bits 2 USE_INDICATIONS default=0
    bits 3 DISABLE_LUMA_GHOST_DETECTION default=0
    bits 4 DISABLE_CHROMA_GHOST_DETECTION default=0
    bits 5 SMEAR_INPUTS_FOR_DECISIONS default=0
    bits 6 USE_ANR_FOR_DECISIONS_Y default=0
    bits 7 USE_ANR_FOR_DECISIONS_C default=0
    bits 8 ENABLE_LNR default=0
    bits 9 ENABLE_NOISE_EST_BY_LUMA default=1
    bits 10 ENABLE_NOISE_EST_BY_CHROMA default=1
    bits 11 PADDING_BY_REFLECTION default=0
    bits 12-13 SAD_Y_CALC_MODE default=0
    bits 14 SAD_C_CALC_MODE default=1
    bits 15 LNR_LUT_SHIFT_Y default=0
    bits 16 LNR_LUT_SHIFT_C default=0
    bits 17 IS_DCI_MODE default=0
    bits 18 INDICATIONS_AFFECT_FS_DECISION_ALSO_DIRECTLY default=0
    bits 19 APPLY_FS_RANK_FILTER default=1
    bits 20 APPLY_FS_LPF default=1
    bits 21 FORCE_SPATIAL_DECISION default=0
    bits 22 IS_SAME_BLENDING_FOR_ALL_FREQUENCIES default=0
    bits 23-24 FS_DECISION_SHIFT_Y default=0
    bits 25-26 FS_DECISION_SHIFT_C default=0
    bits 27-30 OUT_OF_FRAME_PIXELS_CONFIDENCE default=8
    ?tf23 bits 31 MULTI_FRAME_MODE default=0
  }
  reg config1 {
    bits 0-1 SPARE default=0
    bits 2-6 INDICATIONSDECREASEFACTOR default=16 check=max(16)
    bits 7 INVERT_TEMPORAL_BLENDING_WEIGHTS default=0
    bits 8-10 BLENDINGMODE default=0 check=max(4)
    bits 11 DITHER_Y default=0
    bits 12 DITHER_CB default=0
    bits 13 DITHER_CR default=0
    ?tf10 bits 14-15 TFOUT_CROPOUTHORIZASSUMESIZE default=0 check=max(2)
    ?!tf10|tf23 bits 14-15 TFOUT_CROPOUTHORIZASSUMESIZE default=0
    ?tf23 bits 14-16 TFOUT_CROPOUTHORIZASSUMESIZE default=0 check=max(4)
    ?!tf23 bits 16 EXTERNAL_BLEND_INPUT default=0
    ?!tf23 bits 17 EXTERNAL_BLEND_REFERENCE default=0
    ?tf23 bits 17 EXTERNAL_BLEND_INPUT default=0
    ?tf23 bits 18 EXTERNAL_BLEND_REFERENCE default=0
    ?tf23 bits 19 PSF_FLAG_0 default=0
    ?tf23 bits 20 PSF_FLAG_1 default=0
    ?tf23 bits 21 PSF_FLAG_2 default=0
    ?tf23 bits 22 PSF_FLAG_3 default=0
  }
  reg erodeConfig {
    bits 0 MORPH_ERODE_EN default=1
    bits 1-2 MORPH_ERODE_SIZE default=1 check=max(2)
    bits 3 SPARE default=0
    bits 4-5 MORPH_ERODE_CROPOUTVERTSTART default=0 check=oneof(0,2)
    bits 6-19 SPARE2 default=0
  }
  reg dilateConfig {
    bits 0 MORPH_DILATE_EN default=1
    bits 1-2 MORPH_DILATE_SIZE default=2 check=max(2)
    bits 3 SPARE default=0
    bits 4-5 MORPH_DILATE_CROPOUTVERTSTART default=0 check=oneof(0,2)
    bits 6-17 SPARE2 default=0
  }
  reg word010 {
    bits 0-19 VALUE default=0
  }
  reg word014 {
    bits 0-19 VALUE default=0
  }
  reg lnrStartIDXH {
    sbits 0-20 LNRSTARTIDXH default=0 check=range(-1048575,1048575)
  }
  reg usCrop {
    bits 0-1 SPARE default=0
    bits 2-4 INDUPSCALE_CROPOUTHORIZLEFT default=0 check=oneof(0,2,4)
    bits 5-7 INDUPSCALE_CROPOUTHORIZRIGHT default=0 check=oneof(0,2,4)
    bits 8-10 INDUPSCALE_CROPOUTVERTTOP default=0 check=oneof(0,2,4)
    bits 11-13 INDUPSCALE_CROPOUTVERTBOTTOM default=0 check=oneof(0,2,4)
  }
  reg word020 {
    bits 0-19 VALUE default=0
  }
  reg prngSeed {
    bits 0-29 PRNGSEED default=131905 check=odd
  }
  reg refCfg1 {
    bits 0 TR_ENABLE default=0
    bits 2-7 TR_FS_THRESHOLD default=60
    bits 11-12 TR_DEAD_ZONE default=0
  }
  reg refCountThr {
    bits 0-17 TR_COUNT_THRESHOLD default=0
  }
  reg refCfg2 {
    ?tf10 bits 0-9 TRSTARTX default=1
    ?!tf10 bits 0-9 TRSTARTX default=2 check=even
    bits 10-12 TRBLOCKNUMX default=4
    ?tf10 bits 13-22 TRBLOCKSIZEX default=64 check=range(58,334)
    ?!tf10 bits 13-22 TRBLOCKSIZEX default=64 check=even check=range(58,332)
  }
  reg word034 {
    bits 0-27 VALUE default=0
  }
  reg word038 {
    bits 0-27 VALUE default=0
  }
  reg lnrStartIDXV {
    sbits 0-20 LNRSTARTIDXV default=0 check=range(-1048575,1048575)
  }
  reg lnrScale {
    bits 0-15 LNRSCALEH default=0
    bits 16-31 LNRSCALEV default=0
  }
  reg word044 {
    ?!split044 bits 0-22 VALUE default=0
    ?split044 bits 0-8 VALUE0 default=0
    ?split044 bits 16-29 VALUE1 default=0
  }
  reg refYCfg {
    ?tf10 bits 0-13 TRSTARTY default=1
    ?!tf10 bits 0-13 TRSTARTY default=2 check=even
    bits 14-18 TRBLOCKNUMY default=4 check=range(1,31)
    bits 19-27 TRBLOCKSIZEY default=32 check=even check=range(32,510)
  }
  reg noiseYtb[17] {
    bits 0-11 Y default=100
    bits 12-21 CB default=30
    bits 22-31 CR default=30
  }
  reg noiseYCtb[4] {
    sbits 0-10 E0 default=0
    sbits 11-21 E1 default=0
  }
  reg noiseCbCtb[4] {
    sbits 0-10 E0 default=0
    sbits 11-21 E1 default=0
  }
  reg noiseCrCtb[4] {
    sbits 0-10 E0 default=0
    sbits 11-21 E1 default=0
  }
  reg noiseUvLimit {
    bits 0-8 Y default=511
    bits 9-17 CB default=511
    bits 18-26 CR default=511
  }
  reg noiseTopLim {
    bits 0-11 Y default=100
    bits 12-21 CB default=30
    bits 22-31 CR default=30
  }
  reg noiseBotLim {
    bits 0-11 Y default=100
    bits 12-21 CB default=30
    bits 22-31 CR default=30
  }
  reg lnrLutY[4] {
    bits 0-7 E0 default=128
    bits 8-15 E1 default=128
    bits 16-23 E2 default=128
    bits 24-31 E3 default=128
  }
  reg lnrLutC[4] {
    bits 0-7 E0 default=128
    bits 8-15 E1 default=128
    bits 16-23 E2 default=128
    bits 24-31 E3 default=128
  }
  reg fsDecisionY[9] {
    bits 0-4 C1 default=ramp(0,2)
    bits 5-14 C2 default=0
    bits 15-20 C3 default=[0,3,7,11,15,19,23,27,31]
    bits 21-31 C4 default=64
  }
  reg fsDecisionOofY {
    bits 0-4 C1 default=1
    bits 5-14 C2 default=0
    bits 15-20 C3 default=4
    bits 21-31 C4 default=16
  }
  reg fsDecisionC[9] {
    bits 0-4 C1 default=ramp(0,2)
    bits 5-14 C2 default=0
    bits 15-20 C3 default=[0,3,7,11,15,19,23,27,31]
    bits 21-31 C4 default=64
  }
  reg fsDecisionOofC {
    bits 0-4 C1 default=1
    bits 5-14 C2 default=0
    bits 15-20 C3 default=4
    bits 21-31 C4 default=16
  }
  reg a3Scale {
    bits 0-4 T1_Y default=15
    bits 5-9 T1_C default=15
    bits 10-15 T2_Y default=28
    bits 16-21 T2_C default=28
  }
  reg a3T1Offs {
    bits 0-9 Y default=0
    bits 10-19 C default=0
  }
  reg a3T2Offs {
    bits 0-11 Y default=0
    bits 12-23 C default=0
  }
  reg a2MinMax {
    bits 0-7 MIN_Y default=25
    bits 8-15 MAX_Y default=250
    bits 16-23 MIN_C default=180
    bits 24-31 MAX_C default=250
  }
  reg a2Slope {
    bits 0-7 Y default=114
    bits 8-15 C default=36
  }
  reg fsToA[9] {
    bits 0-7 A1_Y default=[0,24,49,73,98,123,147,172,197]
    bits 8-15 A1_C default=[0,24,49,73,98,123,147,172,197]
    bits 16-23 A4_Y default=[0,24,49,73,98,123,147,172,197]
    bits 24-31 A4_C default=[0,24,49,73,98,123,147,172,197]
  }
  reg constBlend {
    bits 0-7 Y default=128
    bits 8-15 C default=128
  }

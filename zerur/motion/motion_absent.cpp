// Entry points of the hardware paths this build does not carry: fixed results, arguments untouched.
#include "zerur/motion/zerurabsent.h"

// Stands in for the hardware configuration functions with fixed answers. The ZeRurProcess and
// calculation calls fail with NC_LIB_GENERAL_ERROR, the Validate_ checks return 0, the size
// queries return a constant, and the dumps do nothing. No argument is read or written, so there is
// no shared state and no required order of calls. After a failure the caller's output structures
// still hold what they held before, so the returned status is the one result a caller can act on.
uint32_t ZeRurProcessCvpDme20(const CVP_Veldarium_v20_TAG*, _cvpDmeFrameConfigIca*) { return NC_LIB_GENERAL_ERROR; }
uint32_t ZeRurProcessCvpIca(const ZeRurWarpGrid_t*, const ZeRurWarpMatrices_t*, const ZurUdiIcaMapping*,
                            const ICA_Veldarium_TAG*, void*, _cvpDmeFrameConfigIca*) {
    return NC_LIB_GENERAL_ERROR;
}
// ZeRurIcaGridGeometry_t is passed by value, so its full definition must be visible here, while
// the structures passed by pointer need no more than a declaration. Keep that in mind when
// trimming what zerurabsent.h includes.
uint32_t ZeRurProcessGceSession(bool, ZeRurIcaGridGeometry_t, uint32_t, uint32_t, const ICA_Veldarium_TAG*,
                                const Depth_Veldarium_v10_TAG*, const ZeRurGceSessionCfg*, _zirGceSessionConfig*,
                                _zirGceSessionConfigData*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessGceFrame(const ZeRurIcaGrid_t*, const ZeRurIcaMatrices_t*, const DSX_Veldarium_TAG*,
                              const DS4to1_Veldarium_TAG*, const ICA_Veldarium_TAG*, const ZeRurGceSessionCfg*,
                              const ZeRurGceFrameCfg*, void*, _zirGceFrameConfig*, _zirGceFrameConfigData*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessGceIcaSession(bool, ZeRurIcaGridGeometry_t, uint32_t, uint32_t, const ICA_Veldarium_TAG*,
                                   const Depth_Veldarium_v10_TAG*, const ZeRurGceCfgTop*, const ZeRurGceSessionCfgIca*,
                                   _zirGceIcaSession*, _zirGceIcaRegDataSession*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessGceIcaFrame(const ZeRurIcaGrid_t*, const ZeRurIcaMatrices_t*, const ICA_Veldarium_TAG*,
                                 const ZeRurGceSessionCfgIca*, const ZeRurGceFrameCfgIca*, void*, _zirGceIcaFrame*,
                                 _zirGceIcaRegGridPerspDataFrame*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessGceDsx(const DSX_Veldarium_TAG*, const ZeRurGceCfgDsx*, void*, _zirGceDsxYFrame*,
                            _zirGceDsxCFrame*, _zirGceDsxYRegDataFrame*, _zirGceDsxCRegDataFrame*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessGceDs4(const ZeRurGceCfgDs4*, const DS4to1_Veldarium_TAG*, _zirGceDs4YFrame*, _zirGceDs4CFrame*) {
    return NC_LIB_GENERAL_ERROR;
}
// The last two parameters share one type, so the compiler cannot notice swapped arguments. The
// order has to be kept in step with the declaration by hand; ZeRurProcessGceCrcFrame below has the
// same pair.
uint32_t ZeRurProcessGceCrcSession(const ZeRurGceCfgTop*, const ZeRurGceSessionCfgCrc*, _zirGceCrcSession*,
                                   _zirGceCrcSession*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessGceCrcFrame(const ZeRurGceCfgTop*, const ZeRurGceSessionCfgCrc*, const ZeRurGceFrameCfgCrc*,
                                 _zirGceCrcFrame*, _zirGceCrcFrame*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessGceTop(bool, _zirGceSessionConfig*) { return NC_LIB_GENERAL_ERROR; }
// The session and frame configurations are non-const and stay exactly as passed in. A caller that
// carries on after the error therefore works with the values it had before the call, not with
// scaled ones.
uint32_t ZeRurCalcSegmentGceScale(const ZeRurROI_t*, bool, ZeRurROI_t*, ZeRurGceSessionCfg*, ZeRurGceFrameCfg*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessDmmAlignControl(const ZERUR_CONTEXT_ALIGN*, const ZeRurIcaMatrices_t*, bool,
                                     const DMM_Veldarium_v10_TAG*, _zirDmmSgmAlignControlInfo*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessZirDme30(const ZERUR_CONTEXT_DME*, const DME_Veldarium_v30_TAG*, _zirDmeFrameConfigBuffer*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurProcessSGM(const ZERUR_CONTEXT_SGM*, const SGM_Veldarium_v10_TAG*, _zirSgmFrameConfigInfo*,
                         _zirSgmFrameConfigData*) {
    return NC_LIB_GENERAL_ERROR;
}
// Differs from the Validate_ functions further down, which return 0: this one reports an error
// whatever it is given, so code that checks an SGM configuration through it takes its failure
// path.
uint32_t ValidateSgmConfig(_zirSgmFrameConfigInfo*, _zirSgmFrameConfigData*) { return NC_LIB_GENERAL_ERROR; }
// Fails although Validate_ZeRurZirCalcDmmSizesIn returns 0 for the same input type, so a passed
// input check does not mean that the calculation will succeed. The ZeRurZirDmmMaxSizes record is
// not filled, and it must not be handed on to ZeRurZirCalcDmmFrame as if it were.
uint32_t ZeRurZirCalcDmmSizes(const ZeRurZirCalcDmmSizesIn*, ZeRurZirDmmMaxSizes*) { return NC_LIB_GENERAL_ERROR; }
uint32_t ZeRurZirCalcDmmSession(const ZeRurZirCalcDmmSessionIn*, ZeRurGceSessionCfg*, uint32_t*) {
    return NC_LIB_GENERAL_ERROR;
}
// The values behind the uint32_t pointers are not set to zero on failure. A caller that declares
// them without an initial value must test the status before it reads them, for example before
// using one as a loop bound.
uint32_t ZeRurZirCalcDmmFrame(const ZeRurZirCalcDmmFrameIn*, const ZeRurZirDmmMaxSizes*, ZeRurGceFrameCfg*, uint32_t*,
                              ZERUR_CONTEXT_SGM*, uint32_t*, ZeRurIcaLmcPassParams*, ZeRurROI_t*, ZeRurZirCalcMvData*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurZirCalcDmmUsSession(const ZeRurZirCalcDmmUsSessionIn*, ZeRurZirMvWarpMaxSizes*, ZeRurGceSessionCfg*,
                                  uint32_t*) {
    return NC_LIB_GENERAL_ERROR;
}
// The motion data is a const input here and a writable argument of ZeRurZirCalcDmmFrame. That call
// fails without writing it, so a caller that chains the two should stop at the first error.
uint32_t ZeRurZirCalcDmmUsFrame(const ZeRurZirCalcDmmUsFrameIn*, const VorEzu2IcaMapping*, const ZeRurZirCalcMvData*,
                                ZeRurGceFrameCfg*, uint32_t*, ZeRurIcaLmcPassParams*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurZirCalcVideoDmmSession(const ZeRurZirCalcVideoDmmSessionIn*, ZeRurZirMvWarpMaxSizes*, ZeRurGceSessionCfg*,
                                     uint32_t*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurZirCalcVideoDmmFrame(const ZeRurZirCalcVideoDmmFrameIn*, const ZeRurZirCalcMvData*, ZeRurGceFrameCfg*,
                                   uint32_t*, ZeRurIcaLmcPassParams*, ZeRurROI_t*) {
    return NC_LIB_GENERAL_ERROR;
}
// Two ZeRurGceSessionCfg pointers sit on either side of a ZeRurGceFrameCfg pointer. They have the
// same type, so exchanging them compiles without a warning; only their position tells them apart.
uint32_t ZeRurZirCalcDfsInit(const ZeRurZirCalcDfsInitIn*, ZeRurImageSize_t*, ZeRurGceSessionCfg*, ZeRurGceFrameCfg*,
                             ZeRurGceSessionCfg*, ZERUR_CONTEXT_SGM*) {
    return NC_LIB_GENERAL_ERROR;
}
uint32_t ZeRurZirCalcDfsFrame(const ZeRurZirCalcDfsFrameIn*, ZeRurGceFrameCfg*) { return NC_LIB_GENERAL_ERROR; }
// The result is 0 for a null pointer and for an unfilled structure alike, because nothing is
// dereferenced. A 0 from this group therefore says nothing about the contents of a configuration,
// and whether one was built at all must be taken from the status of the ZeRurProcess call.
uint32_t Validate_zirGceSessionConfig(const _zirGceSessionConfig*, const _zirGceSessionConfigData*) { return 0u; }
uint32_t Validate_zirGceFrameConfig(const _zirGceFrameConfig*, const _zirGceFrameConfigData*,
                                    const _zirGceSessionConfig*, bool) {
    return 0u;
}
uint32_t Validate_ZeRurZirDmeFrameConfig(const _zirDmeFrameConfigBuffer*) { return 0u; }
uint32_t Validate_ZeRurZirCalcDfsInitIn(const ZeRurZirCalcDfsInitIn*) { return 0u; }
uint32_t Validate_ZeRurZirCalcDfsFrameIn(const ZeRurZirCalcDfsFrameIn*) { return 0u; }
uint32_t Validate_ZeRurZirCalcDmmSizesIn(const ZeRurZirCalcDmmSizesIn*) { return 0u; }
uint32_t Validate_ZeRurZirCalcDmmSessionIn(const ZeRurZirCalcDmmSessionIn*) { return 0u; }
uint32_t Validate_ZeRurZirCalcDmmFrameIn(const ZeRurZirCalcDmmFrameIn*) { return 0u; }
uint32_t Validate_ZeRurGceSessionCfg(const ZeRurGceSessionCfg*, uint32_t) { return 0u; }
uint32_t Validate_ZeRurGceFrameCfg(const ZeRurGceFrameCfg*, const ZeRurGceSessionCfg*, uint32_t) { return 0u; }
uint32_t Validate_ZeRurIcaLmcParams(const ZeRurIcaLmcPassParams*, uint32_t) { return 0u; }
uint32_t Validate_ZeRurContextSgm(const ZERUR_CONTEXT_SGM*, uint32_t) { return 0u; }
uint32_t Validate_ZeRurDmmAlignControl(const _zirDmmSgmAlignControlInfo*) { return 0u; }
// The one size query here that does not return 0. A caller that allocates by this value asks for a
// non-empty block, whereas the eight queries below can lead to a zero-sized request, for which
// malloc may return either null or a unique pointer.
uint64_t NcLbGetSize_cvpDmeFrameConfigIca() { return 1u; }
// A size of 0 means that there is no structure content to copy or clear. Code that allocates from
// it must not take a null result of a zero-sized request for an out-of-memory condition.
uint64_t ZeRurGetSize_zirGceFrameConfig() { return 0u; }
uint64_t ZeRurGetSize_zirGceFrameConfigData() { return 0u; }
uint64_t ZeRurGetSize_zirGceSessionConfig() { return 0u; }
uint64_t ZeRurGetSize_zirGceSessionConfigData() { return 0u; }
uint64_t ZeRurGetSize_zirDmeFrameConfigBuffer() { return 0u; }
uint64_t ZeRurGetSize_zirDmmSgmAlignControlInfo() { return 0u; }
uint64_t ZeRurGetSize_zirSgmFrameConfigInfo() { return 0u; }
uint64_t ZeRurGetSize_zirSgmFrameConfigData() { return 0u; }
// The dumps accept a null FILE and leave an open one untouched: nothing is written, not even a
// heading, and the stream position does not move. An empty dump is therefore no sign that the
// structure was empty.
void Dump_ZeRurCvpDmeFrameConfigInfo(const _cvpDmeFrameConfigIca*, FILE*) {}
void Dump_ZeRurCvpIcaStruct(const _cvpDmeFrameConfigIca*, FILE*) {}
void Dump_ZeRurZirSgmFrame(const _zirSgmFrameConfigInfo*, const _zirSgmFrameConfigData*, FILE*) {}
void Dump_ZeRurZirGceSession(const _zirGceSessionConfig*, const _zirGceSessionConfigData*, FILE*, const char*) {}
void Dump_ZeRurZirGceFrame(const _zirGceFrameConfig*, const _zirGceFrameConfigData*, const _zirGceSessionConfig*, FILE*,
                           const char*) {}
void Dump_ZeRurZirDmeFrameConfig(const _zirDmeFrameConfigBuffer*, FILE*) {}
void Dump_ZeRurZirCalcDfsInitIn(const ZeRurZirCalcDfsInitIn*, FILE*, const char*) {}
void Dump_ZeRurZirCalcDfsFrameIn(const ZeRurZirCalcDfsFrameIn*, FILE*, const char*) {}
void Dump_ZeRurZirCalcDmmSizesIn(const ZeRurZirCalcDmmSizesIn*, FILE*, const char*) {}
void Dump_ZeRurZirCalcDmmSessionIn(const ZeRurZirCalcDmmSessionIn*, FILE*, const char*) {}
void Dump_ZeRurZirCalcDmmFrameIn(const ZeRurZirCalcDmmFrameIn*, FILE*, const char*) {}
void Dump_ZeRurZirCalcVideoDmmSessionIn(const ZeRurZirCalcVideoDmmSessionIn*, FILE*, const char*) {}
void Dump_ZeRurZirMvWarpMaxSizes(const ZeRurZirMvWarpMaxSizes*, FILE*, const char*) {}
void Dump_ZeRurGceSizes(const ZeRurZirDmmMaxSizes*, FILE*, const char*) {}
void Dump_ZeRurZirCalcMvData(const ZeRurZirCalcMvData*, FILE*, const char*) {}
void Dump_ZeRurZirCalcVideoDmmFrameIn(const ZeRurZirCalcVideoDmmFrameIn*, const ZeRurZirCalcMvData*, FILE*,
                                      const char*) {}
void Dump_ZeRurCalcSegmentGceScaleOut(const ZeRurGceSessionCfg*, const ZeRurGceFrameCfg*, const ZeRurROI_t*, FILE*) {}
void Dump_ZeRurZirCalcDmmFrameOut(const ZeRurGceFrameCfg*, uint32_t, const ZERUR_CONTEXT_SGM*, uint32_t,
                                  const ZeRurIcaLmcPassParams*, const ZeRurROI_t*, uint64_t, FILE*) {}
void Dump_ZeRurGceSessionCfg(const ZeRurGceSessionCfg*, FILE*, const char*) {}
// Overload for several configurations, told apart from the one above by its number of arguments.
// Two functions of one name need C++ linkage, so the parameter types are part of the linked
// symbol: changing one here without the header defines a further overload and leaves the declared
// one unresolved at link time.
void Dump_ZeRurGceSessionCfg(const ZeRurGceSessionCfg*, uint32_t, FILE*, const char*) {}
void Dump_ZeRurGceFrameCfg(const ZeRurGceFrameCfg*, FILE*, const char*) {}
void Dump_ZeRurGceFrameCfg(const ZeRurGceFrameCfg*, uint32_t, FILE*, const char*) {}
void Dump_ZeRurIcaLmcParams(const ZeRurIcaLmcPassParams*, uint32_t, FILE*, const char*) {}
void Dump_ZeRurContextSgmPass(const ZERUR_CONTEXT_SGM*, FILE*) {}
void Dump_ZeRurContextSgm(const ZERUR_CONTEXT_SGM*, uint32_t, FILE*, const char*) {}
void Dump_ZeRurDmmAlignControl(const _zirDmmSgmAlignControlInfo*, FILE*) {}
// Returns nothing and sets nothing, so a caller gets no sign that the defaults were not applied.
// Both structures keep their earlier contents, and a caller that reads them afterwards has to
// initialise them itself.
void SetDefaultValSgmConfig(_zirSgmFrameConfigInfo*, _zirSgmFrameConfigData*) {}

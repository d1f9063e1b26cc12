// ANR register commands of every IPE version: the default image against the hardware's
// word table, the checks with their gates, totals and message forms, and the AI modules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "testing/logcapture.h"
#include "zerur/regcalc/anrregisters.h"

namespace {

// The default image of the shared block, word by word: byte offsets first..last (every word of
// the run), the bits the defaults write and their values.
struct WordRun {
    uint32_t first;
    uint32_t last;
    uint32_t mask;
    uint32_t bits;
};
const WordRun kBlockDefaults[] = {
    {0, 0, 0x00000003u, 0x00000001u},
    {4, 4, 0x00000003u, 0x00000003u},
    {8, 12, 0x0000003Fu, 0x00000000u},
    {16, 16, 0x00007FFFu, 0x00005128u},
    {20, 24, 0x0003FFFFu, 0x0002F002u},
    {28, 28, 0x00003FFFu, 0x00002894u},
    {32, 36, 0x000003FFu, 0x00000382u},
    {40, 44, 0x000000F8u, 0x00000000u},
    {48, 48, 0x00FFFFFFu, 0x00FF00FFu},
    {52, 52, 0x03FFFFFFu, 0x0020FF00u},
    {56, 56, 0x00FFFFFFu, 0x00FF00FFu},
    {60, 60, 0x03FFFFFFu, 0x0020FF00u},
    {64, 64, 0x00FFFFFFu, 0x00BC2BC2u},
    {68, 68, 0x00FFFFFFu, 0x00C44C43u},
    {72, 72, 0x00003FFFu, 0x00002142u},
    {76, 76, 0x00003FFFu, 0x00002243u},
    {80, 80, 0x000000FFu, 0x00000000u},
    {84, 84, 0x0000FFFFu, 0x00000000u},
    {88, 88, 0x0000003Fu, 0x00000020u},
    {92, 92, 0x0000001Fu, 0x00000000u},
    {96, 96, 0x01FFFFFFu, 0x00A644DBu},
    {100, 100, 0x000EFFFFu, 0x0004C8DBu},
    {104, 104, 0x7FFFFFFFu, 0x4920A09Au},
    {108, 108, 0x0003FFFFu, 0x00024D05u},
    {112, 112, 0x7FFFFFFFu, 0x6A625105u},
    {116, 116, 0x7FFFFFFFu, 0x4920A09Au},
    {120, 120, 0x0003FFFFu, 0x00024D05u},
    {124, 124, 0x7FFFFFFFu, 0x6A625105u},
    {128, 128, 0x0003FFFFu, 0x00025105u},
    {132, 136, 0x00000001u, 0x00000001u},
    {140, 140, 0x00000001u, 0x00000000u},
    {144, 144, 0x0000001Fu, 0x00000000u},
    {148, 148, 0x00000007u, 0x00000006u},
    {152, 156, 0x0000000Fu, 0x00000006u},
    {160, 160, 0x0000001Fu, 0x00000010u},
    {164, 164, 0x0000003Fu, 0x00000020u},
    {168, 168, 0x00000007u, 0x00000002u},
    {172, 172, 0x000FFFFFu, 0x00024200u},
    {176, 180, 0x003FFFFFu, 0x00021125u},
    {184, 188, 0x00000001u, 0x00000001u},
    {192, 196, 0x00000001u, 0x00000000u},
    {200, 200, 0x0000007Fu, 0x00000000u},
    {204, 204, 0x00000FFFu, 0x00000020u},
    {208, 244, 0xFFFFFFFFu, 0x00000000u},
    {248, 268, 0x0000FFFFu, 0x00000000u},
    {272, 272, 0x00000001u, 0x00000001u},
    {276, 276, 0x000FFFFEu, 0x00000000u},
    {280, 280, 0x00000003u, 0x00000000u},
    {284, 284, 0x0000C007u, 0x00000004u},
    {288, 288, 0x0000000Fu, 0x0000000Cu},
    {292, 292, 0x0000377Fu, 0x00001168u},
    {296, 316, 0x3FFFFFFFu, 0x00000000u},
    {320, 324, 0x003FF3FFu, 0x000003FFu},
    {328, 356, 0x07FF07FFu, 0x00000000u},
    {360, 360, 0x000007FFu, 0x00000000u},
    {364, 392, 0x07FF07FFu, 0x00000000u},
    {396, 396, 0x000007FFu, 0x00000000u},
    {400, 428, 0x07FF07FFu, 0x00000000u},
    {432, 432, 0x000007FFu, 0x00000000u},
    {436, 464, 0x07FF07FFu, 0x00000000u},
    {468, 468, 0x000007FFu, 0x00000000u},
    {472, 500, 0xFFFFFFFFu, 0x00000000u},
    {504, 504, 0x000000FFu, 0x00000000u},
    {508, 508, 0x0000007Fu, 0x0000007Fu},
    {512, 516, 0x00000007u, 0x00000004u},
    {520, 536, 0x3FFFFFFFu, 0x00000000u},
    {540, 540, 0x000FFFFFu, 0x00000000u},
    {544, 556, 0x07FF07FFu, 0x00000000u},
    {560, 560, 0x003FF3FFu, 0x000003FFu},
    {564, 576, 0xFFFFFFFFu, 0x00000000u},
    {580, 580, 0x000000FFu, 0x00000000u},
    {584, 588, 0x1FF7FDFFu, 0x00000000u},
    {592, 592, 0x0007FDFFu, 0x00000000u},
    {596, 596, 0x0000FFFFu, 0x000000FFu},
    {600, 612, 0xFFFFFFFFu, 0x00000000u},
    {616, 616, 0x000000FFu, 0x00000000u},
    {620, 624, 0x1FF7FDFFu, 0x00000000u},
    {628, 628, 0x0007FDFFu, 0x00000000u},
    {632, 632, 0x0000FFFFu, 0x000000FFu},
    {636, 636, 0x0000007Fu, 0x0000007Fu},
    {640, 644, 0x00000007u, 0x00000004u},
    {648, 664, 0x3FFFFFFFu, 0x00000000u},
    {668, 668, 0x000FFFFFu, 0x00000000u},
    {672, 684, 0x07FF07FFu, 0x00000000u},
    {688, 688, 0x003FF3FFu, 0x000003FFu},
    {692, 704, 0xFFFFFFFFu, 0x00000000u},
    {708, 708, 0x000000FFu, 0x00000000u},
    {712, 716, 0x1FF7FDFFu, 0x00000000u},
    {720, 720, 0x0007FDFFu, 0x00000000u},
    {724, 724, 0x0000FFFFu, 0x000000FFu},
    {728, 740, 0xFFFFFFFFu, 0x00000000u},
    {744, 744, 0x000000FFu, 0x00000000u},
    {748, 752, 0x1FF7FDFFu, 0x00000000u},
    {756, 756, 0x0007FDFFu, 0x00000000u},
    {760, 760, 0x0000FFFFu, 0x000000FFu},
    {764, 764, 0x0001F0FFu, 0x00001001u},
    {768, 772, 0x7FFFFEDBu, 0x00000001u},
    {776, 780, 0x00FFFFFFu, 0x00030E3Eu},
    {784, 784, 0x000000FFu, 0x00000000u},
    {788, 788, 0xFFFFFFFFu, 0xFFFF0000u},
    {792, 792, 0x0000FFFFu, 0x0000FF00u},
    {796, 804, 0x0001FFFFu, 0x00000010u},
    {808, 812, 0x00007FFFu, 0x00000010u},
    {816, 820, 0x0001FFFFu, 0x00000010u},
    {824, 828, 0x00007FFFu, 0x00000010u},
    {832, 864, 0x3FFFFFFFu, 0x2AAAAAAAu},
    {868, 868, 0x001F87EBu, 0x00040041u},
    {872, 872, 0x0000FFFFu, 0x0000FF00u},
    {876, 876, 0x00FFFFFFu, 0x00000008u},
    {880, 880, 0x0FFF0FFFu, 0x00000000u},
    {884, 884, 0x07FF1FFFu, 0x00000000u},
    {888, 888, 0x00003FFFu, 0x00000040u},
    {892, 892, 0x0000003Fu, 0x00000010u},
    {896, 896, 0x0000007Fu, 0x00000000u},
    {900, 900, 0x00FFFFFFu, 0x00000000u},
    {904, 904, 0x000003FFu, 0x00000000u},
    {908, 912, 0x0FFFF3FFu, 0x000003FFu},
    {916, 920, 0x0000FFFFu, 0x00004F3Eu},
    {924, 924, 0xFFFFFFFFu, 0xFFFF0000u},
    {928, 928, 0x0000FFFFu, 0x0000FF00u},
    {932, 932, 0x0001FFFFu, 0x00000010u},
    {936, 948, 0x00007FFFu, 0x00000010u},
    {952, 956, 0x0001FFFFu, 0x00000010u},
    {960, 964, 0x00007FFFu, 0x00000010u},
    {968, 1004, 0x00FFFFFFu, 0x00AAAAAAu},
    {1008, 1008, 0x00000001u, 0x00000001u},
    {1012, 1012, 0x0000003Fu, 0x00000022u},
    {1016, 1016, 0x00000001u, 0x00000000u},
    {1020, 1020, 0x0000000Fu, 0x00000000u},
    {1024, 1024, 0x3FFFFFFFu, 0x015C0401u},
    {1028, 1028, 0x0000001Fu, 0x00000000u},
    {1032, 1036, 0x003FFFFFu, 0x000F01E0u},
    {1040, 1040, 0x000007FFu, 0x000001E0u},
    {1044, 1048, 0x003FFFFFu, 0x00109212u},
    {1052, 1052, 0x000007FFu, 0x00000212u},
    {1056, 1056, 0x0000001Fu, 0x0000001Fu},
    {1060, 1064, 0x003FFFFFu, 0x00000000u},
    {1068, 1068, 0x000007FFu, 0x00000000u},
    {1072, 1076, 0x003FFFFFu, 0x00028050u},
    {1080, 1080, 0x000007FFu, 0x00000050u},
    {1084, 1084, 0x3FFFFFFFu, 0x06419064u},
    {1088, 1088, 0x000FFFFFu, 0x00019064u},
    {1092, 1092, 0x3FFFFFFFu, 0x370DC370u},
    {1096, 1096, 0x000FFFFFu, 0x000DC370u},
    {1100, 1100, 0x000FFFFFu, 0x00055555u},
    {1104, 1104, 0xFFFFFFFFu, 0x05050505u},
    {1108, 1108, 0x000000FFu, 0x00000005u},
    {1112, 1116, 0x003FFFFFu, 0x00040080u},
    {1120, 1120, 0x000007FFu, 0x00000080u},
    {1124, 1128, 0x003FFFFFu, 0x00040080u},
    {1132, 1132, 0x000007FFu, 0x00000080u},
    {1136, 1140, 0x003FFFFFu, 0x00000000u},
    {1144, 1144, 0x000007FFu, 0x00000000u},
    {1148, 1148, 0x07FFFFFFu, 0x00000000u},
    {1152, 1152, 0x0003FFFFu, 0x00000000u},
    {1156, 1156, 0x07FFFFFFu, 0x00000000u},
    {1160, 1160, 0x0003FFFFu, 0x00000000u},
    {1164, 1168, 0x003FFFFFu, 0x00040080u},
    {1172, 1172, 0x000007FFu, 0x00000080u},
    {1176, 1180, 0x003FFFFFu, 0x00040080u},
    {1184, 1184, 0x000007FFu, 0x00000080u},
    {1188, 1192, 0x003FFFFFu, 0x00000000u},
    {1196, 1196, 0x000007FFu, 0x00000000u},
    {1200, 1200, 0x07FFFFFFu, 0x00000000u},
    {1204, 1204, 0x0003FFFFu, 0x00000000u},
    {1208, 1208, 0x07FFFFFFu, 0x00000000u},
    {1212, 1212, 0x0003FFFFu, 0x00000000u},
    {1216, 1216, 0xFFFFFFFFu, 0x80808080u},
    {1220, 1220, 0x000000FFu, 0x00000080u},
    {1224, 1224, 0xFFFFFFFFu, 0x80808080u},
    {1228, 1228, 0x000000FFu, 0x00000080u},
    {1232, 1232, 0xFFFFFFFFu, 0x80808080u},
    {1236, 1236, 0x000000FFu, 0x00000080u},
    {1240, 1248, 0xFFFFFFFFu, 0x00000000u},
    {1252, 1252, 0x0000FFFFu, 0x00000000u},
    {1256, 1260, 0xFFFFFFFFu, 0x00000000u},
    {1264, 1264, 0x0000FFFFu, 0x00000000u},
    {1268, 1272, 0x00FF00FFu, 0x00000000u},
    {1276, 1276, 0x000000FFu, 0x00000000u},
    {1280, 1280, 0x000FFFFFu, 0x00000000u},
    {1284, 1288, 0x00FF00FFu, 0x00000000u},
    {1292, 1292, 0x000000FFu, 0x00000000u},
    {1296, 1296, 0x00077777u, 0x00000000u},
    {1300, 1300, 0x0000001Fu, 0x00000000u},
    {1304, 1304, 0x0000000Fu, 0x00000002u},
};
// The AI modules (bytes 1308 to 1403): eight words per module; the category-table scale is 32
// for modules 0 and 1 and 64 for module 2.
const WordRun kAiDefaults[] = {
    {1308, 1308, 0x0003FC01u, 0x00008000u}, {1312, 1312, 0x00007FFFu, 0x00002040u},
    {1316, 1316, 0xFFFF03FFu, 0x043800A8u}, {1320, 1320, 0xFFFF03FFu, 0x08700150u},
    {1324, 1328, 0x01FFFFFFu, 0x00000000u}, {1332, 1336, 0x0001FFFFu, 0x00010000u},
    {1340, 1340, 0x0003FC01u, 0x00008000u}, {1344, 1344, 0x00007FFFu, 0x00002040u},
    {1348, 1348, 0xFFFF03FFu, 0x043800A8u}, {1352, 1352, 0xFFFF03FFu, 0x08700150u},
    {1356, 1360, 0x01FFFFFFu, 0x00000000u}, {1364, 1368, 0x0001FFFFu, 0x00010000u},
    {1372, 1372, 0x0003FC01u, 0x00010000u}, {1376, 1376, 0x00007FFFu, 0x00002040u},
    {1380, 1380, 0xFFFF03FFu, 0x043800A8u}, {1384, 1384, 0xFFFF03FFu, 0x08700150u},
    {1388, 1392, 0x01FFFFFFu, 0x00000000u}, {1396, 1400, 0x0001FFFFu, 0x00010000u},
};

uint32_t Word(const void* rec, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(rec) + offset, sizeof(w));
    return w;
}
void SetWord(void* rec, uint32_t offset, uint32_t w) {
    std::memcpy(static_cast<unsigned char*>(rec) + offset, &w, sizeof(w));
}
template <typename T>
T Filled(uint8_t byte) {
    T r;
    std::memset(&r, byte, sizeof(r));
    return r;
}

std::vector<WordRun> Runs(bool ai) {
    std::vector<WordRun> runs(std::begin(kBlockDefaults), std::end(kBlockDefaults));
    if (ai) runs.insert(runs.end(), std::begin(kAiDefaults), std::end(kAiDefaults));
    return runs;
}

// Defaults and set validation of one version, behind one signature.
struct Version {
    const char* name;
    bool ai;
    void (*setDefaults)(void* regs, void* catmaps, uint32_t n);
    uint32_t (*validate)(const void* regs, const void* catmaps, uint32_t n);
    size_t size;
};

#define ANR_PLAIN(V)                                                                                        \
    Version {                                                                                               \
        #V, false, [](void* r, void*, uint32_t n) { SetDefaultVal_ANR##V(static_cast<IPEANRRegCmd##V*>(r), n); }, \
            [](const void* r, const void*, uint32_t n) {                                                    \
                return ANR_ValidateZeRurRegs##V(static_cast<const IPEANRRegCmd##V*>(r), n);                 \
            },                                                                                              \
            sizeof(IPEANRRegCmd##V)                                                                         \
    }
#define ANR_AI(V, C)                                                                                       \
    Version {                                                                                              \
        #V, true,                                                                                          \
            [](void* r, void* c, uint32_t n) {                                                             \
                SetDefaultVal_ANR##V(static_cast<IPEANRRegCmd##V*>(r), static_cast<C*>(c), n);             \
            },                                                                                             \
            [](const void* r, const void* c, uint32_t n) {                                                 \
                return ANR_ValidateZeRurRegs##V(static_cast<const IPEANRRegCmd##V*>(r),                    \
                                                static_cast<const C*>(c), n);                              \
            },                                                                                             \
            sizeof(IPEANRRegCmd##V)                                                                        \
    }
const Version kVersions[] = {ANR_PLAIN(17x), ANR_PLAIN(480), ANR_PLAIN(640), ANR_PLAIN(680),
                             ANR_PLAIN(690), ANR_PLAIN(692), ANR_AI(670, IPEANRCatmapData670),
                             ANR_AI(780, IPEANRCatmapData), ANR_AI(880, IPEANRCatmapData)};

// Storage for a few records of any version.
struct Passes {
    std::vector<unsigned char> regs;
    std::vector<IPEANRCatmapData> catmaps;
    Passes(const Version& v, uint32_t n, uint8_t fill) : regs(v.size * n, fill), catmaps(n) {
        std::memset(catmaps.data(), fill, sizeof(IPEANRCatmapData) * n);
    }
    IPEANRRegCmdBase* Block(const Version& v, uint32_t i) {
        return reinterpret_cast<IPEANRRegCmdBase*>(regs.data() + v.size * i);
    }
};

TEST(AnrRegisterDefaults, EveryVersionWritesTheWordTableAndKeepsOtherBits) {
    for (const Version& v : kVersions) {
        for (uint32_t x : {0u, 0xFFFFFFFFu}) {
            Passes p(v, 3, static_cast<uint8_t>(x));
            v.setDefaults(p.regs.data(), p.catmaps.data(), 3);
            for (uint32_t i = 0; i < 3; ++i) {
                const unsigned char* rec = p.regs.data() + v.size * i;
                size_t words = 0;
                for (const WordRun& r : Runs(v.ai)) {
                    for (uint32_t off = r.first; off <= r.last; off += 4u, ++words) {
                        ASSERT_EQ(Word(rec, off), (x & ~r.mask) | r.bits) << v.name << " byte " << off;
                    }
                }
                EXPECT_EQ(words * 4u, v.size) << v.name;
                if (v.ai) {
                    for (uint32_t e : p.catmaps[i].aiMod2ConfLut) EXPECT_EQ(e, 32u) << v.name;
                    EXPECT_EQ(p.catmaps[i].aiMod0CatLut[31], 32u) << v.name;
                }
            }
        }
        // A count of 0 writes nothing.
        Passes untouched(v, 1, 0x5A);
        v.setDefaults(untouched.regs.data(), untouched.catmaps.data(), 0);
        EXPECT_EQ(Word(untouched.regs.data(), 0), 0x5A5A5A5Au) << v.name;
    }
}

TEST(AnrRegisterDefaults, DefaultsValidateWithAndWithoutTheBypassBits) {
    for (const Version& v : kVersions) {
        Passes p(v, 2, 0);
        v.setDefaults(p.regs.data(), p.catmaps.data(), 2);
        zubtest::LogCapture log;
        EXPECT_EQ(v.validate(p.regs.data(), p.catmaps.data(), 2), 0u) << v.name;
        for (uint32_t i = 0; i < 2; ++i) {
            IPEANRRegCmdBase* r = p.Block(v, i);
            r->rnfCmd.bypass.u32All = 0u;
            r->filter2Cmd.bypass.u32All = 0u;
            r->dcBlend2Cmd.lumaBypass.u32All = 0u;
            r->dcBlend2Cmd.chromaBypass.u32All = 0u;
            r->cylpfPreLensGainCmd.bypass.u32All = 0u;
            r->cnrCmd.bypass.u32All = 0u;
        }
        EXPECT_EQ(v.validate(p.regs.data(), p.catmaps.data(), 2), 0u) << v.name;
        EXPECT_TRUE(log.Lines().empty()) << v.name;
        EXPECT_EQ(v.validate(nullptr, nullptr, 0), 0u) << v.name;
    }
}

// A value of the field that its check refuses.
uint32_t Refused(const ZeRurFieldCheck& c) {
    switch (c.kind) {
        case ZeRurFieldCheckKind::Max:
            return static_cast<uint32_t>(c.maxVal) + 1u;
        case ZeRurFieldCheckKind::MinMax:
            return c.minVal > 0 ? 0u : static_cast<uint32_t>(c.maxVal) + 1u;
        case ZeRurFieldCheckKind::OneOf:
            return 7u;  // no gain code
        case ZeRurFieldCheckKind::Signed:
            return 2u;  // -2 in two bits
    }
    return 0u;
}

IPEANRRegCmd480 EveryCheckedFieldRefused() {
    IPEANRRegCmd480 r = Filled<IPEANRRegCmd480>(0);
    SetDefaultVal_ANR480(&r, 1);
    for (const ZeRurFieldCheck& c : ANR_Registers_kChecks) {
        SetWord(&r, 4u * c.word, ZeRurBits::Write(Word(&r, 4u * c.word), c.lsb, c.width, Refused(c)));
    }
    r.dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS = 3u;
    r.rnfCmd.bypass.u32All = 0u;
    r.filter2Cmd.bypass.u32All = 0u;
    r.dcBlend2Cmd.lumaBypass.u32All = 0u;
    r.dcBlend2Cmd.chromaBypass.u32All = 0u;
    r.cylpfPreLensGainCmd.bypass.u32All = 0u;
    r.cnrCmd.bypass.u32All = 0u;
    return r;
}

TEST(AnrRegisterChecks, EveryCheckedFieldFailsOnceAndEachBypassSkipsItsChecks) {
    IPEANRRegCmd480 r = EveryCheckedFieldRefused();
    zubtest::LogCapture log;
    EXPECT_EQ(ValidatePacked_CNR_REG(&r), 23);
    EXPECT_EQ(ValidatePacked_CYLPF_REG(&r), 152);
    EXPECT_EQ(ValidatePacked_CYLPF_FILTER2_REG(&r), 19);
    EXPECT_EQ(ValidatePacked_DCBLEND2_REG(&r), 3);
    EXPECT_EQ(ValidatePacked_RNF_REG(&r), 95);
    EXPECT_EQ(Validate_ANR(&r), 293);
    EXPECT_EQ(ANR_ValidateZeRurRegs480(&r, 1), 293u);

    // Each bypass bit takes away exactly the checks it gates.
    struct Gate {
        uint32_t offset;
        uint32_t bit;
        int skipped;
    };
    const Gate gates[] = {{1008, 0, 23}, {272, 0, 152}, {136, 0, 19}, {184, 0, 1}, {188, 0, 2}, {4, 0, 50}, {4, 1, 45}};
    for (const Gate& g : gates) {
        IPEANRRegCmd480 gated = r;
        SetWord(&gated, g.offset, Word(&gated, g.offset) | (1u << g.bit));
        EXPECT_EQ(Validate_ANR(&gated), 293 - g.skipped) << "bypass at byte " << g.offset << " bit " << g.bit;
    }
}

TEST(AnrRegisterChecks, MessagesNameTheFieldTheLimitsAndTheLine) {
    struct Case {
        const char* what;
        uint32_t offset, lsb, width, value;
        const char* message;
        const char* site;
    };
    const Case cases[] = {
        {"dcblend1 mode", 0, 0, 2, 3,
         "VALIDATE_MAX_PARAM failed, param: reg->dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS, maxVal: 2, actualVal: 3",
         "ANR_Registers:2058 Validate_ANR()"},
        {"cnr colours", 1012, 1, 3, 6,
         "VALIDATE_MAX_PARAM failed, param: regStruct->cnrCmd.config.bitfields.CNR_NUM_COLORS, maxVal: 5, actualVal: 6",
         "ANR_Registers:238 ValidatePacked_CNR_REG()"},
        {"clpf sub-bypass", 276, 2, 3, 5,
         "VALIDATE_MAX_PARAM failed, param: regStruct->cylpfPreLensGainCmd.subBypass.bitfields."
         "CYLPF_BYPASS_SUB__CLPF_FILTERING, maxVal: 4, actualVal: 5",
         "ANR_Registers:1006 ValidatePacked_CYLPF_REG()"},
        {"last blend entry", 504, 0, 8, 129,
         "VALIDATE_MIN_MAX_PARAM failed param: regStruct->cylpfLensGainCmd.lgLUTBlend8.bitfields.CYLPF_LG_LUT_BLEND_32 "
         "minVal: 0, maxVal: 128, actualVal: 129",
         "ANR_Registers:1135 ValidatePacked_CYLPF_REG()"},
        {"gain code", 1004, 18, 6, 7,
         "VALIDATE_SEVERAL_VALID_VALUES failed for: regStruct->cylpfPostLensGainCmd.cDCIndUVGain5X0.bitfields."
         "CYLPF_CDCINDUV_GAIN_DER_5X_3, val: 7",
         "ANR_Registers:1490 ValidatePacked_CYLPF_REG()"},
        {"signed median threshold", 172, 0, 2, 2,
         "VALIDATE-SIGNED-PARAM failed param: filter2Cmd.medianThr.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THR__T3X3INNER, "
         "minVal: -1, maxVal: 1 actualVal: -2",
         "zerurcommonutils.cpp:62 ZeRurValidatePackedField()"},
        {"chroma size threshold", 204, 5, 3, 6,
         "VALIDATE_MAX_PARAM failed, param: regStruct->dcBlend2Cmd.chromaConfig.bitfields."
         "DCBLEND2_CHROMA_CFG__CDCIND_SIZETHR, maxVal: 5, actualVal: 6",
         "ANR_Registers:1714 ValidatePacked_DCBLEND2_REG()"},
        {"rnf luma threshold", 16, 2, 3, 6,
         "VALIDATE_MAX_PARAM failed, param: regStruct->rnfCmd.indRankConfigYCFG.bitfields.RNF_INDRANK_Y_CFG__PAR_THR, "
         "maxVal: 5, actualVal: 6",
         "ANR_Registers:1904 ValidatePacked_RNF_REG()"},
        {"face region shift", 1280, 16, 4, 9,
         "VALIDATE_MIN_MAX_PARAM failed param: regStruct->cnrCmd.rBoundaryShift0.bitfields."
         "CNR_FD_REGIONS_RBOUNDARY_SHIFT_4 minVal: 0, maxVal: 8, actualVal: 9",
         "ANR_Registers:358 ValidatePacked_CNR_REG()"},
    };
    for (const Case& c : cases) {
        IPEANRRegCmd480 r = Filled<IPEANRRegCmd480>(0);
        SetDefaultVal_ANR480(&r, 1);
        for (uint32_t off : {4u, 136u, 184u, 188u, 272u, 1008u}) SetWord(&r, off, 0u);
        SetWord(&r, c.offset, ZeRurBits::Write(Word(&r, c.offset), c.lsb, c.width, c.value));
        zubtest::LogCapture log;
        EXPECT_EQ(Validate_ANR(&r), 1) << c.what;
        EXPECT_EQ(regtest::FirstMessage(log), c.message) << c.what;
        EXPECT_EQ(regtest::FirstSite(log), c.site) << c.what;
    }
}

TEST(AnrRegisterChecks, SetValidationAddsRecordsInOrder) {
    IPEANRRegCmd690 regs[2];
    SetDefaultVal_ANR690(regs, 2);
    regs[0].dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS = 3u;
    regs[1].cnrCmd.bypass.u32All = 0u;
    regs[1].cnrCmd.config.bitfields.CNR_NUM_COLORS = 7u;
    regs[1].cnrCmd.fdConfig.bitfields.CNR_FD_NUM_REGIONS = 6u;
    zubtest::LogCapture log;
    EXPECT_EQ(ANR_ValidateZeRurRegs690(regs, 2), 3u);
    const auto sites = regtest::Sites(log);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0], "ANR_Registers:2058 Validate_ANR()");
    EXPECT_EQ(sites[1], "ANR_Registers:238 ValidatePacked_CNR_REG()");
    EXPECT_EQ(sites[2], "ANR_Registers:336 ValidatePacked_CNR_REG()");
}

// AI modules ---------------------------------------------------------------------------------

template <typename Reg, typename Catmap>
struct AiPass {
    Reg reg;
    Catmap catmap;
};

TEST(AnrAiChecks, CoefficientsAndConfidenceTablePerModule) {
    AiPass<IPEANRRegCmd880, IPEANRCatmapData> p;
    SetDefaultVal_ANR880(&p.reg, &p.catmap, 1);
    zubtest::LogCapture log;
    EXPECT_EQ(Validate_ANR_AI(&p.reg, &p.catmap), 0);
    // Off modules are not checked, whatever they hold.
    p.reg.aiMod1ChromaBaseThresCmd.aiMod1LpfCfg.bitfields.C2 = 127u;
    p.reg.aiMod1ChromaBaseThresCmd.aiMod1LpfCfg.bitfields.C3 = 255u;
    p.catmap.aiMod1ConfLut[0] = 1000u;
    EXPECT_EQ(Validate_ANR_AI(&p.reg, &p.catmap), 0);
    EXPECT_TRUE(log.Lines().empty());

    struct Case {
        uint32_t c2, c3;
        int failures;
    };
    const Case cases[] = {{32, 64, 0}, {0, 128, 0}, {64, 0, 0}, {65, 0, 2}, {32, 129, 2}, {33, 64, 1}};
    for (const Case& c : cases) {
        p.reg.aiMod0LumaBaseThresCmd.aiMod0Ctrl.bitfields.ENABLE = 1u;
        p.reg.aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C2 = c.c2;
        p.reg.aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C3 = c.c3;
        EXPECT_EQ(Validate_ANR_AI(&p.reg, &p.catmap), c.failures) << c.c2 << " " << c.c3;
    }
    log.Clear();
    p.reg.aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C2 = 65u;
    p.reg.aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C3 = 0u;
    p.catmap.aiMod0ConfLut[2] = 33u;
    p.catmap.aiMod0ConfLut[5] = 40u;
    p.catmap.aiMod0ConfLut[7] = 50u;
    EXPECT_EQ(Validate_ANR_AI(&p.reg, &p.catmap), 3);
    const std::vector<std::string> expected = {
        "VALIDATE_MAX_PARAM failed, param: registerStruct->aiMod0LumaBaseThresCmd.aiMod0LpfCfg.bitfields.C2, "
        "maxVal: 64, actualVal: 65",
        "Coefficients aiMod0 must comply: 2*c2+c3==128",
        "VALIDATE_LUT_MAX_PARAM failed param: catmapData->aiMod0ConfLut maxVal: 32, actualVal: 33"};
    EXPECT_EQ(regtest::Messages(log), expected);
    const std::vector<std::string> sites = {"Process_AnrAi:159 Validate_ANR_AI()", "Process_AnrAi:163 Validate_ANR_AI()",
                                            "Process_AnrAi:167 Validate_ANR_AI()"};
    EXPECT_EQ(regtest::Sites(log), sites);
}

// Up to two default passes of a version with AI, every module switched on when asked; the set
// validation's result.
template <typename Reg, typename Catmap, void (*defaults)(Reg*, Catmap*, uint32_t),
          uint32_t (*validate)(const Reg*, const Catmap*, uint32_t)>
uint32_t RunAiSet(bool enableAll, uint32_t passes) {
    Reg regs[2];
    Catmap maps[2];
    defaults(regs, maps, passes);
    for (uint32_t i = 0; i < passes && enableAll; ++i) {
        regs[i].aiMod0LumaBaseThresCmd.aiMod0Ctrl.bitfields.ENABLE = 1u;
        regs[i].aiMod1ChromaBaseThresCmd.aiMod1Ctrl.bitfields.ENABLE = 1u;
        regs[i].aiMod2YBlendFactorDCCmd.aiMod2Ctrl.bitfields.ENABLE = 1u;
    }
    return validate(regs, maps, passes);
}

TEST(AnrAiChecks, SetValidationFlagsModulesOnBypassedStagesAndTheLowestPass) {
    struct Case {
        const char* version;
        uint32_t (*run)(bool enableAll, uint32_t passes);
        const char* site;
    };
    const Case cases[] = {{"670", RunAiSet<IPEANRRegCmd670, IPEANRCatmapData670, SetDefaultVal_ANR670, ANR_ValidateZeRurRegs670>, "Process_AnrPass670:183 ANR_ValidateZeRurRegs670()"},
                          {"780", RunAiSet<IPEANRRegCmd780, IPEANRCatmapData, SetDefaultVal_ANR780, ANR_ValidateZeRurRegs780>, "Process_AnrPass780:319 ANR_ValidateZeRurRegs780()"}};
    for (const Case& c : cases) {
        zubtest::LogCapture log;
        EXPECT_EQ(c.run(false, 2), 0u) << c.version;
        // Defaults bypass CYLPF and DCBlend2 luma: three per pass, one for the lowest pass.
        EXPECT_EQ(c.run(true, 2), 7u) << c.version;
        const std::vector<std::string> firstPass = {"AI Mod0 enabled while cylpf is bypassed",
                                                    "AI Mod1 enabled while cylpf is bypassed",
                                                    "AI Mod2 enabled while DCBlend2 luma is bypassed"};
        const auto messages = regtest::Messages(log);
        ASSERT_EQ(messages.size(), 7u) << c.version;
        EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 3), firstPass) << c.version;
        EXPECT_EQ(messages.back(), "ANR AI Mod2 should be disabled on lower pass") << c.version;
        EXPECT_EQ(regtest::FirstSite(log), c.site) << c.version;
        EXPECT_EQ(c.run(true, 0), 0u) << c.version;
    }
}

}  // namespace

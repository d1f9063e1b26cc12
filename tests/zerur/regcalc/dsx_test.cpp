// The DSX register calculation: registers from the context, synthesised kernels against the
// kernel check and a double-precision convolution, tuned tables, padding tables against the
// padding check, and the context and cross checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/regcalc/dsxweights.h"
#include "zerur/regcalc/icaveldarium.h"
#include "zerur/regcalc/processdsx.h"

namespace {

// Runs the whole DSX calculation from one bundle of valid inputs and judges the registers by the
// library's own checks, by a reference convolution and by fixed values. A test adjusts the tuning
// or the context, calls Run, then reads reg or passes it to the kernel, padding or register check,
// each of which returns a number of failures. With param_calc_mode at its default the kernels are
// synthesised from ds4 and the ICA interpolation table; with 1 the tuned tables are copied and
// those two inputs are not consulted. Other tests call the packing, weight reading and cross-check
// functions directly.
struct DsxCall {
    DSX_Veldarium_TAG tuning;
    // Three outer coefficients of one half of the 4:1 filter. The middle one follows from the half
    // summing to 512: 512 - 0 - 32 - 96 = 384, which gives the eight taps used as reference below.
    DS4to1_Veldarium_TAG ds4 = {0, 32, 96};
    ICA_Veldarium_TAG ica;
    ZERUR_CONTEXT_DSX_TAG context = {1920, 1080, 960, 540, 2.0f, 2.0f, 0.0f, 0.0f, DSX_HOST_IPE};
    // The scratch buffer and the register record belong to this object and live as long as it
    // does, so a reference to reg must not outlast the call object.
    std::unique_ptr<DSX_ProcessZeRurBuffer> buffer = std::make_unique<DSX_ProcessZeRurBuffer>();
    std::unique_ptr<DSX_REG_TAG> reg = std::make_unique<DSX_REG_TAG>();

    // tuning and ica have no initialisers of their own, so they must be filled here before Run can
    // read them.
    DsxCall() {
        SetDefaultVal_DSX_Veldarium(&tuning);
        SetDefaultVal_ICA_Veldarium(&ica, 43);
        SetDefaultVal_DSX_REG(reg.get());
    }
    // Replaces the entire context, with the same ratio and offset on both axes and the IPE host,
    // so any change made to context earlier is lost.
    void Sizes(uint32_t inW, uint32_t inH, uint32_t outW, uint32_t outH, float ratio, float offset = 0.0f) {
        context = {inW, inH, outW, outH, ratio, ratio, offset, offset, DSX_HOST_IPE};
    }
    uint32_t Run() { return DSX_ProcessZeRur(&tuning, &ds4, &ica, &context, buffer.get(), reg.get()); }
};

// Kernel entry e of a register table (copied out of the packed record with a zero word behind).
std::vector<uint64_t> Words(const void* table, size_t count) {
    // The count is in 64-bit words at two entries each: 96 words hold the 192 entries of a 6-tap
    // table, 48 words the 96 entries of a 3-tap table.
    std::vector<uint64_t> words(count + 1, 0);
    // Copying bytes avoids reading 64-bit words through a pointer into a packed record, which need
    // not be aligned for them.
    std::memcpy(words.data(), table, count * sizeof(uint64_t));
    return words;
}

// Covers both ends of the accepted range, 1.25 and 4.0, and both sides of 1.5, where the number of
// phases changes.
const float kRatios[] = {1.25f, 1.4f, 1.5f, 1.75f, 2.0f, 2.6875f, 3.0f, 3.5f, 4.0f};

TEST(DsxKernels, ComputedKernelsPassTheKernelCheck) {
    for (uint32_t interpolation : {0u, 1u}) {
        for (float ratio : kRatios) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << " interpolation " << interpolation);
            DsxCall call;
            call.ica.top.y_interpolation_type = interpolation;
            // Halving, truncating and doubling keeps the output even for the half-size chroma
            // plane and inside the input: at 1.4, 960 / 1.4 gives 685, so the width is 1370 and
            // covers 1918 of 1920 pixels.
            call.Sizes(1920, 1080, 2 * static_cast<uint32_t>(960 / ratio), 2 * static_cast<uint32_t>(540 / ratio),
                       ratio);
            // Created before Run, so the final check for an empty log covers the calculation and
            // both validators.
            zubtest::LogCapture log;
            ASSERT_EQ(call.Run(), NC_LIB_SUCCESS) << log.Dump();
            EXPECT_EQ(DSX_ValidateKernelWeights(call.reg.get()), 0u) << log.Dump();
            EXPECT_EQ(Validate_DSX_REG(call.reg.get()), 0u) << log.Dump();
            EXPECT_TRUE(regtest::Messages(log).empty()) << log.Dump();
        }
    }
}

// The cascade's continuous kernel at distance d: the 4:1 taps, each spread by linear
// interpolation around its position.
double Cascade(double d, double r, const double* taps, int count) {
    double s = 0.0;
    for (int t = 0; t < count; ++t) {
        // Taps sit r/4 apart and symmetric about zero. With r = 4 and eight taps, the first lies
        // at -0.5 - 3 = -3.5 and the last at 3.5.
        const double position = -r / 8.0 + (t - (count / 2 - 1)) * r / 4.0;
        // Linear interpolation gives each tap a triangle one input sample wide on either side;
        // farther away it adds nothing.
        s += taps[t] * std::max(0.0, 1.0 - std::fabs(d - position));
    }
    return s;
}

TEST(DsxKernels, ComputedKernelsAgreeWithADoubleConvolution) {
    const double k4[8] = {0, 32, 96, 384, 384, 96, 32, 0};
    // The chroma reference is four equal taps. Like the luma taps they sum to 1024.
    const double kc[4] = {256, 256, 256, 256};
    for (float ratio : kRatios) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        DsxCall call;
        call.ica.top.y_interpolation_type = 1;  // linear: the reference below is exact
        call.Sizes(1920, 1080, 2 * static_cast<uint32_t>(960 / ratio), 2 * static_cast<uint32_t>(540 / ratio), ratio);
        ASSERT_EQ(call.Run(), NC_LIB_SUCCESS);
        // A table stores one side of a symmetric kernel. The support is in output samples, so it
        // is multiplied by the ratio to get input samples.
        struct Plane {
            const void* table;
            uint32_t words, taps;
            const double* kernel;
            int count;
            double support;
        };
        // One luma and one chroma table, taken from different axes, so both table sizes and both
        // directions are exercised.
        for (const Plane& plane : {Plane{call.reg->luma_kernel_weights_horiz, 96, 6, k4, 8, 2.0},
                                   Plane{call.reg->chroma_kernel_weights_vert, 48, 3, kc, 4, 1.0}}) {
            const auto words = Words(plane.table, plane.words);
            const double r = ratio;
            // Entries per input sample. 196608 is 1.5 x 131072, so ratio 1.4 (183500) uses 64
            // phases and ratio 1.5 already uses 32.
            const int N = static_cast<int>(r * 131072) < 196608 ? 64 : 32;
            // First entry past the kernel, limited by what the table can hold. Luma at ratio 2
            // ends at 4 x 32 = 128; at ratio 4 the support of 8 is cut to 6 taps, so it ends at
            // 192.
            const int E = static_cast<int>(std::min(plane.support * r, static_cast<double>(plane.taps)) * N);
            for (int phase = 0; phase < N; ++phase) {
                // The phase's taps within the table, normalised to 1024 as the hardware sums them.
                double sum = 0.0;
                // Steps through every tap that shares this phase, on both sides of the centre.
                // Eight samples each way is more than the widest table, so none is missed.
                for (int j = phase - 8 * N; j <= phase + 8 * N; j += N) {
                    if (std::abs(j) < E) sum += Cascade(static_cast<double>(j) / N, r, plane.kernel, plane.count);
                }
                for (int j = phase; j < E; j += N) {
                    // Dividing by the sum of the taps that survive the cut makes each phase total
                    // 1024, even where the kernel was truncated. The tolerance of 2 leaves room
                    // for rounding to integer entries.
                    const double want = 1024.0 * Cascade(static_cast<double>(j) / N, r, plane.kernel, plane.count) / sum;
                    EXPECT_NEAR(DsxWeights::KernelEntry(words.data(), j), want, 2.0)
                        << "taps " << plane.taps << " entry " << j;
                }
            }
            // Whatever lies past the kernel must be zero, up to the table's capacity of 32 entries
            // per tap.
            for (int j = E; j < static_cast<int>(32 * plane.taps); ++j) {
                EXPECT_EQ(DsxWeights::KernelEntry(words.data(), j), 0) << j;
            }
        }
    }
}

// The tuned tables do not change with the ratio, but the kernel check does, so the same tables
// pass for some ratios and fail for others.
TEST(DsxKernels, TunedDefaultTablesAgainstTheKernelCheck) {
    struct Case {
        float ratio;
        std::vector<std::string> messages;  // one per failing table, luma x, luma y, chroma x, chroma y
    };
    const std::string tail129 = "[DSX] ERROR in kernel weights configuration - entry 129 is non-null";
    const std::string tail65 = "[DSX] ERROR in kernel weights configuration - entry 65 is non-null";
    const std::string sum512 =
        "[DSX] ERROR in kernel weights configuration - sum = 512 for phase 0 (should be close to 1024)";
    // At ratio 2 the luma kernel should end at 128 and the chroma kernel at 64, so non-zero
    // entries 129 and 65 are reported. At 1.4 the phase step is 64 instead of 32, so a sum visits
    // half as many taps and gives 512 instead of 1024.
    const Case cases[] = {
        {2.6875f, {}}, {3.0f, {}}, {4.0f, {}},
        {2.0f, {tail129, tail129, tail65, tail65}},
        {1.4f, {sum512, sum512, sum512, sum512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        DsxCall call;
        call.tuning.param_calc_mode = 1;
        call.Sizes(4000, 2000, 2 * static_cast<uint32_t>(2000 / c.ratio), 2 * static_cast<uint32_t>(1000 / c.ratio),
                   c.ratio);
        ASSERT_EQ(call.Run(), NC_LIB_SUCCESS);
        // Created after Run, so it holds the validator's messages alone. Each failing table logs
        // one, which is why the returned count equals the number of messages.
        zubtest::LogCapture log;
        EXPECT_EQ(DSX_ValidateKernelWeights(call.reg.get()), c.messages.size());
        EXPECT_EQ(regtest::Messages(log), c.messages);
    }
}

TEST(DsxKernels, WeightReadingAndRatioGuards) {
    // 96 packed words for 192 entries, plus one that stays zero for the read just past the end.
    uint64_t words[97] = {};
    int32_t entries[192] = {};
    entries[0] = 5;
    entries[1] = 1;
    entries[2] = 2;
    // A negative value in the last entry shows that the sign survives packing and that the final
    // position is reachable.
    entries[191] = -7;
    DsxWeights::packKernalWights<6>(entries, words);
    EXPECT_EQ(DsxWeights::KernelEntry(words, 191), -7);
    // Even with a negative entry in the word, its sign bits must not spill above bit 23.
    EXPECT_EQ(words[95] >> 24, 0u);  // the last word holds two entries
    EXPECT_EQ(DsxWeights::IpDSxModuleV10GetWeight(words, 0, 0), 10);          // twice entry 0
    // Positions count 4096 per entry, so this is entry 1.5. Results are doubled: 2 x 1.5 = 3, just
    // as entry 0 with value 5 reads as 10.
    EXPECT_EQ(DsxWeights::IpDSxModuleV10GetWeight(words, 0, 4096 + 2048), 3);  // halfway between 1 and 2
    // A negative position reads the same weight, since the table holds one side of a symmetric
    // kernel.
    EXPECT_EQ(DsxWeights::IpDSxModuleV10GetWeight(words, 0, -(4096 + 2048)), 3);
    EXPECT_EQ(DsxWeights::IpDSxModuleV10GetWeight(words, 0, 192 * 4096), 0);  // the zero word behind

    // Mended: a ratio that is not positive fails the table instead of indexing before it.
    for (int ratio : {0, -131072}) {
        zubtest::LogCapture log;
        EXPECT_FALSE(DSX_ValidateKernelWeights(words, ratio, false)) << ratio;
        EXPECT_TRUE(log.Contains("Assertion failed")) << ratio;
    }
    // Value-initialised, so both ratios are zero. Only luma padding is enabled, so the four
    // failures all belong to luma tables.
    DSX_REG_TAG reg{};
    reg.en_Y_MODULE_CFG = 1;
    reg.luma_padding_weights_en = 1;
    reg.luma_input_width = reg.luma_input_height = 64;
    reg.luma_out_width = reg.luma_out_height = 32;
    zubtest::LogCapture log;
    EXPECT_EQ(DSX_ValidatePaddingWeights(&reg), 4u);  // zero ratios fail the tables, no division
}

TEST(DsxRegisters, ContextValuesAndTunedCopies) {
    DsxCall call;
    call.tuning.param_calc_mode = 1;
    call.tuning.general.chroma_padding_weights_en = 1;
    call.tuning.general.chroma_padding_weights_left[3] = 77;
    call.tuning.general.luma_padding_weights_left[3] = 55;  // luma padding disabled: not copied
    // A marker in the destination. It survives Run because the padding copy depends on the enable
    // flag of its own plane.
    call.reg->luma_padding_weights_left[3] = -9;
    call.Sizes(1920, 1080, 1280, 720, 1.5f, 3.0f);
    ASSERT_EQ(call.Run(), NC_LIB_SUCCESS);
    const DSX_REG_TAG& r = *call.reg;
    EXPECT_EQ(r.luma_scale_ratio_x, 196608u);
    EXPECT_EQ(r.chroma_scale_ratio_y, 196608u);
    // Offset 3.0 is 393216, or 2 x 196608; half the ratio minus half a pixel is then added to line
    // up sample centres. The result is 3 + 0.75 - 0.5 = 3.25 input pixels.
    EXPECT_EQ(r.luma_start_location_x, 2u * 196608u + 98304u - 65536u);
    // The offset is in luma pixels, so chroma takes half of it: 1.5 + 0.75 - 0.5 = 1.75.
    EXPECT_EQ(r.chroma_start_location_y, 196608u + 98304u - 65536u);
    EXPECT_EQ(r.chroma_input_width, 960u);
    EXPECT_EQ(r.chroma_out_height, 360u);
    EXPECT_EQ(r.chroma_padding_weights_en, 1u);
    EXPECT_EQ(r.chroma_padding_weights_left[3], 77);
    EXPECT_EQ(r.luma_padding_weights_left[3], -9);
    const auto words = Words(r.luma_kernel_weights_vert, 96);
    EXPECT_EQ(DsxWeights::KernelEntry(words.data(), 0), 152);
    // Tuned tables are copied as they are. At ratio 1.5 a computed luma kernel would end at entry
    // 96, yet entry 172 is still present.
    EXPECT_EQ(DsxWeights::KernelEntry(words.data(), 172), -1);
}

TEST(DsxRegisters, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        // Changes one thing in an otherwise valid call, so the single expected message can be
        // traced to it. The lambdas capture nothing, which lets them convert to a plain function
        // pointer.
        void (*spoil)(DsxCall&);
        const char* message;
    };
    // The coefficients 256, 200 and 57 total 513, one more than half of 1024, which would leave -1
    // for the middle tap.
    const Case cases[] = {
        {"context", [](DsxCall& c) { c.context.downscaleX = 1.2499f; },
         "VALIDATE_MIN_MAX_PARAM failed param: context->downscaleX minVal: 1.250000, maxVal: 4.000000, "
         "actualVal: 1.249900"},
        // Mended: the range checks let a NaN through, which reached the kernel synthesis (a NaN
        // converted to an integer) or became a zero ratio register; refused before writing.
        {"NaN ratio y, computed kernels", [](DsxCall& c) { c.context.downscaleY = NAN; },
         "context ratios (2.000000, nan) and offsets (0.000000, 0.000000) must be finite"},
        {"NaN ratio x, tuned tables",
         [](DsxCall& c) {
             c.context.downscaleX = NAN;
             c.tuning.param_calc_mode = 1;
         },
         "context ratios (nan, 2.000000) and offsets (0.000000, 0.000000) must be finite"},
        {"NaN offset", [](DsxCall& c) { c.context.offsetX = NAN; },
         "context ratios (2.000000, 2.000000) and offsets (nan, 0.000000) must be finite"},
        // Mended: computed kernels from inputs the cross-check refuses fail the kernel check.
        {"DS4 coefficient of a NaN's bits", [](DsxCall& c) { c.ds4.coeff_16 = 0x7FC00000u; },
         "DS4 coefficients (0, 2143289344, 96) or ICA interpolation table out of range for computed kernels"},
        {"DS4 coefficients summing to 513", [](DsxCall& c) { c.ds4 = {256, 200, 57}; },
         "DS4 coefficients (256, 200, 57) or ICA interpolation table out of range for computed kernels"},
        {"interpolation coefficient near 2", [](DsxCall& c) { c.ica.opg.opg_interpolation_lut_1[4] = 8000; },
         "DS4 coefficients (0, 32, 96) or ICA interpolation table out of range for computed kernels"},
    };
    for (const Case& c : cases) {
        DsxCall call;
        c.spoil(call);
        // Done after construction, so it replaces the defaults too; one field then stands as
        // witness that the refusal came before the registers were written.
        std::memset(call.reg.get(), 0x5A, sizeof(DSX_REG_TAG));
        zubtest::LogCapture log;
        EXPECT_EQ(call.Run(), NC_LIB_INVALID_INPUT) << c.what;
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{c.message});
        EXPECT_EQ(call.reg->en_Y_MODULE_CFG, 0x5A5A5A5Au);
    }
    DsxCall call;
    // The internal function takes the interpolation tables themselves instead of the ICA record,
    // so a null there is reported as opgLuts.
    const ZeRurDsxInterpolationLuts luts = {0, call.ica.opg.opg_interpolation_lut_0, call.ica.opg.opg_interpolation_lut_1,
                                            call.ica.opg.opg_interpolation_lut_2};
    struct NullCase {
        bool tuning, ds4, luts, context, buffer, reg;
        const char* message;
    };
    for (const NullCase& n : {NullCase{true, false, false, false, false, false, "NULL pointer: veldariumStruct"},
                              NullCase{false, true, false, false, false, false, "NULL pointer: ds4VeldariumStruct"},
                              NullCase{false, false, true, false, false, false, "NULL pointer: opgLuts"},
                              NullCase{false, false, false, true, false, false, "NULL pointer: context"},
                              NullCase{false, false, false, false, true, false, "NULL pointer: buffer"},
                              NullCase{false, false, false, false, false, true, "NULL pointer: regStruct"}}) {
        zubtest::LogCapture log;
        EXPECT_EQ(DSX_ProcessZeRurInternal(n.tuning ? nullptr : &call.tuning, n.ds4 ? nullptr : &call.ds4,
                                           n.luts ? nullptr : &luts, n.context ? nullptr : &call.context,
                                           n.buffer ? nullptr : call.buffer.get(), n.reg ? nullptr : call.reg.get()),
                  NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{n.message});
    }
    zubtest::LogCapture log;
    // The outer function needs the ICA record to reach the tables, so it reports this null under
    // its own name, icaVeldariumStruct.
    EXPECT_EQ(DSX_ProcessZeRur(&call.tuning, &call.ds4, nullptr, &call.context, call.buffer.get(), call.reg.get()),
              NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: icaVeldariumStruct"));
    // Tuned tables read neither the 4:1 record nor the interpolation table: not checked there.
    DsxCall tuned;
    tuned.tuning.param_calc_mode = 1;
    tuned.ds4 = {256, 200, 57};
    tuned.ica.opg.opg_interpolation_lut_1[4] = 8000;
    EXPECT_EQ(tuned.Run(), NC_LIB_SUCCESS);
    // Linear interpolation ignores the table.
    DsxCall linear;
    linear.ica.opg.opg_interpolation_lut_1[4] = 8000;
    linear.ica.top.y_interpolation_type = 1;
    EXPECT_EQ(linear.Run(), NC_LIB_SUCCESS);
}

TEST(DsxContext, Limits) {
    struct Case {
        uint32_t host, inW, outW;
        float offsetX, downscaleX;
        uint8_t dual;
        // Number of failed checks; one value can count twice.
        uint32_t failed;
    };
    // The dual setting doubles the width limits for host 0: 5809 passes, but 11617 exceeds 2 x
    // 5808 = 11616 and 3393 exceeds 2 x 1696 = 3392. The odd output adds the third failure.
    const Case cases[] = {
        {0, 5808, 1696, 0.0f, 2.0f, 0, 0},     {0, 5809, 1696, 0.0f, 2.0f, 0, 1},
        {0, 5809, 1696, 0.0f, 2.0f, 1, 0},     {0, 11617, 3393, 0.0f, 2.0f, 1, 3},  // and odd output
        {1, 16384, 13108, 0.0f, 2.0f, 0, 0},   {3, 16384, 13108, 0.0f, 2.0f, 0, 1},  // another host's widths
        {1, 1000, 500, 800.0f, 1.25f, 0, 0},   {1, 1000, 500, 800.1f, 4.0f, 0, 1},
        {2, 1000, 500, 0.0f, 4.0001f, 0, 1},   {2, 15, 1, -0.5f, 1.0f, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host " << c.host << " inW " << c.inW << " dual " << int(c.dual));
        // The flag is global, so it is put back after each row to keep later tests unaffected. The
        // check in between is a non-fatal EXPECT; an ASSERT would return before the restore.
        const uint8_t saved = glo_ZeRurEnableDualDsxFrameSimulation;
        glo_ZeRurEnableDualDsxFrameSimulation = c.dual;
        const ZERUR_CONTEXT_DSX_TAG context = {c.inW, 1080, c.outW, 540, c.downscaleX, 2.0f, c.offsetX, 0.0f, c.host};
        EXPECT_EQ(Validate_DSX_Context(&context), c.failed);
        glo_ZeRurEnableDualDsxFrameSimulation = saved;
    }
    zubtest::LogCapture log;
    const ZERUR_CONTEXT_DSX_TAG bad = {16, 16, 2, 2, 2.0f, 2.0f, 0.0f, 0.0f, 7};
    Validate_DSX_Context(&bad);
    // Only the first message is compared, which ties the test to the host being checked before the
    // sizes.
    EXPECT_EQ(regtest::FirstMessage(log),
              "VALIDATE_MIN_MAX_PARAM failed param: ((uint32_t)context->host) minVal: 0, maxVal: 2, actualVal: 7");
}

// The steps share one call object and each builds on the state left by the one before, so their
// order matters.
TEST(DsxCrossCheck, InputsOfASynthesis) {
    DsxCall call;
    EXPECT_EQ(DSX_CrossValidateVeldarium(&call.tuning, &call.ds4, &call.ica), NC_LIB_SUCCESS);
    call.ds4 = {256, 200, 57};  // sum 513
    EXPECT_EQ(DSX_CrossValidateVeldarium(&call.tuning, &call.ds4, &call.ica), NC_LIB_INVALID_INPUT);
    call.tuning.param_calc_mode = 1;
    EXPECT_EQ(DSX_CrossValidateVeldarium(&call.tuning, &call.ds4, &call.ica), NC_LIB_SUCCESS);
    // With tuned tables even a null 4:1 record is accepted, because nothing would read it.
    EXPECT_EQ(DSX_CrossValidateVeldarium(&call.tuning, nullptr, &call.ica), NC_LIB_SUCCESS);
    call.tuning.param_calc_mode = 0;
    // The valid coefficients are restored first, so the next refusal can come from the
    // interpolation table alone.
    call.ds4 = {0, 32, 96};
    call.ica.opg.opg_interpolation_lut_1[4] = 8000;  // a coefficient near 2
    EXPECT_EQ(DSX_CrossValidateVeldarium(&call.tuning, &call.ds4, &call.ica), NC_LIB_INVALID_INPUT);
    call.ica.top.y_interpolation_type = 1;  // linear interpolation ignores the table
    EXPECT_EQ(DSX_CrossValidateVeldarium(&call.tuning, &call.ds4, &call.ica), NC_LIB_SUCCESS);
    struct NullCase {
        bool tuning, ds4, ica;
        const char* message;
    };
    // The mode is back to computed kernels here, so the null 4:1 record that was accepted above is
    // now refused.
    for (const NullCase& n : {NullCase{true, false, false, "NULL pointer: veldariumStruct"},
                              NullCase{false, false, true, "NULL pointer: icaVeldariumStruct"},
                              NullCase{false, true, false, "NULL pointer: ds4VeldariumStruct"}}) {
        zubtest::LogCapture log;
        EXPECT_EQ(DSX_CrossValidateVeldarium(n.tuning ? nullptr : &call.tuning, n.ds4 ? nullptr : &call.ds4,
                                             n.ica ? nullptr : &call.ica),
                  NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{n.message});
    }
}

TEST(DsxPadding, ComputedTablesPassThePaddingCheck) {
    struct Case {
        uint32_t inW, inH, outW, outH;
        float ratio, offset;
    };
    // Some windows run slightly past the input and must still be covered: 1280 x 1.5 + 3 = 1923
    // for a width of 1920.
    const Case cases[] = {
        {1920, 1080, 960, 540, 2.0f, 0.0f},   {1920, 1080, 1536, 864, 1.25f, 0.0f},
        {4000, 3000, 1000, 750, 4.0f, 0.0f},  {1920, 1080, 1280, 720, 1.5f, 3.0f},
        {1920, 1080, 1142, 642, 1.68f, 1.5f}, {3000, 2000, 1000, 666, 3.0f, 0.0f},
    };
    for (uint32_t interpolation : {0u, 1u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.inW << " to " << c.outW << " offset " << c.offset << " interp "
                                            << interpolation);
            DsxCall call;
            call.ica.top.y_interpolation_type = interpolation;
            call.tuning.general.luma_padding_weights_en = 1;
            call.tuning.general.chroma_padding_weights_en = 1;
            call.Sizes(c.inW, c.inH, c.outW, c.outH, c.ratio, c.offset);
            zubtest::LogCapture log;
            // Fatal, because the checks that follow are meaningless on registers from a failed
            // call.
            ASSERT_EQ(call.Run(), NC_LIB_SUCCESS) << log.Dump();
            EXPECT_EQ(DSX_ValidatePaddingWeights(call.reg.get()), 0u) << log.Dump();
            EXPECT_EQ(Validate_DSX_REG(call.reg.get()), 0u) << log.Dump();
            EXPECT_EQ(DSX_ValidateKernelWeights(call.reg.get()), 0u) << log.Dump();
        }
    }
}

// Mended: an output window reaching past its input further than the padding covers was
// calculated with success, and the padding check then refused the edge tables.
TEST(DsxPadding, AnOutputWindowPastWhatThePaddingCoversIsRefused) {
    struct Case {
        uint32_t inW, inH, outW, outH;
        float ratio, offset;
    };
    // The first window needs 960 x 3 = 2880 of 1920 columns. The second needs 720 x 1.5 + 1.5 =
    // 1081.5 of an odd 1079 rows.
    const Case cases[] = {{1920, 1080, 960, 540, 3.0f, 0.0f}, {1920, 1079, 1280, 720, 1.5f, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inW << " x " << c.inH << " to " << c.outW << " x " << c.outH);
        DsxCall call;
        call.tuning.general.luma_padding_weights_en = 1;
        call.tuning.general.chroma_padding_weights_en = 1;
        call.Sizes(c.inW, c.inH, c.outW, c.outH, c.ratio, c.offset);
        zubtest::LogCapture log;
        // A general error rather than invalid input: each value is acceptable by itself, and the
        // combination fails while the padding is worked out.
        EXPECT_EQ(call.Run(), NC_LIB_GENERAL_ERROR);
        EXPECT_TRUE(log.Contains("reaches past the")) << log.Dump();
    }
}

TEST(DsxPadding, ChromaAtRatioFourSharesTheFirstOutput) {
    DsxCall call;
    call.tuning.general.chroma_padding_weights_en = 1;
    call.Sizes(4000, 3000, 1000, 750, 4.0f, 0.0f);
    ASSERT_EQ(call.Run(), NC_LIB_SUCCESS);
    for (int row = 0; row < 4; ++row) {
        // The table has two entries per row, so row * 2 picks the first entry of each of the four
        // rows.
        EXPECT_EQ(call.reg->chroma_padding_weights_left[row * 2], 512) << row;
        EXPECT_EQ(call.reg->chroma_padding_weights_top[row * 2], 512) << row;
    }
    // A spoiled entry is caught by the padding check.
    call.reg->chroma_padding_weights_left[2] = 600;
    zubtest::LogCapture log;
    EXPECT_EQ(DSX_ValidatePaddingWeights(call.reg.get()), 1u);
    EXPECT_TRUE(log.Contains("[DSX] Incorrect padding weights configuration: sum = 2136 (should be close to 2048)"));
    // Mended: an entry near the 32-bit limits overflowed the sum; it is caught as too large.
    for (const int32_t extreme : {INT32_MAX, INT32_MIN}) {
        call.reg->chroma_padding_weights_left[2] = extreme;
        zubtest::LogCapture extremeLog;
        EXPECT_EQ(DSX_ValidatePaddingWeights(call.reg.get()), 1u) << extreme;
        EXPECT_TRUE(extremeLog.Contains("intermediate |sum| >= 4096")) << extremeLog.Dump();
    }
}

TEST(DsxPadding, OutputsBeyondTheBufferAndZeroRatios) {
    DsxCall call;
    const ZeRurDsxInterpolationLuts luts = {0, call.ica.opg.opg_interpolation_lut_0, call.ica.opg.opg_interpolation_lut_1,
                                            call.ica.opg.opg_interpolation_lut_2};
    const double k4[8] = {0, 32, 96, 384, 384, 96, 32, 0};
    uint64_t words[97] = {};
    // Room for 4 x 6 = 24 weights per edge, matching the template arguments of the call below.
    int32_t first[24];
    int32_t last[24];
    // A ratio of 0.01 would spread 1919 input samples over about 191900 outputs, more than the
    // buffer takes, and zero would leave nothing to divide by. Both must be refused up front.
    for (double r : {0.01, 0.0}) {
        zubtest::LogCapture log;
        // The extra parentheses keep the comma in the template arguments from being read as a
        // separator between macro arguments.
        EXPECT_EQ((DsxWeights::initScalerPaddingWeights1d<4, 6>(0, r, 1919, k4, luts, words, call.buffer->buffDbl,
                                                                first, last)),
                  NC_LIB_GENERAL_ERROR)
            << r;
        EXPECT_TRUE(log.Contains("Assertion failed")) << r;
    }
}

}  // namespace

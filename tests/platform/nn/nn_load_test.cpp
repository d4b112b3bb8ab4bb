// Malformed parameter and weight forms are refused with a clear error, never read past their
// end, and leave the net empty.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/nn/net.h"
#include "tests/platform/nn/nn_forms.h"

namespace kinolyt::nn {
namespace {

using test::ParamWriter;
using test::WeightWriter;

// Input[0] -> FC 4x3 [1] -> BN [2] -> FC 3x2 with bias [3]
ParamWriter validParam() {
  // Every header word can be edited in the malformed cases below; there word 1 is the layer count
  // (4 here) and word 2 is the blob count (4 here).
  ParamWriter p(4, 4);
  // For each FC, param 0 is num_output, 1 is bias_term and 2 is weight_data_size. The input width
  // is weight_data_size / num_output: 12 / 3 = 4 for the first FC and 6 / 2 = 3 for the last,
  // which matches the BN's 3 channels.
  p.layer(test::kInputType, {}, {0})
      .layer(test::kInnerProductType, {0}, {1}, {{0, 3}, {1, 0}, {2, 12}})
      .layer(test::kBatchNormType, {1}, {2}, {{0, 3}})
      .layer(test::kInnerProductType, {2}, {3}, {{0, 2}, {1, 1}, {2, 6}});
  return p;
}

std::vector<float> ones(size_t n) { return std::vector<float>(n, 1.f); }

WeightWriter validWeights() {
  WeightWriter w;
  // The weights follow layer order. Each FC's matrix comes after a type tag, while the BN's four
  // arrays of 3 (slope, mean, var, bias) have none. Sizes: 4 + 48 + 48 + 4 + 24 + 8 = 136 bytes,
  // the total the malformed-weights messages report.
  w.tag(0).floats(ones(12));
  w.floats(ones(3)).floats(ones(3)).floats(ones(3)).floats(ones(3));
  w.tag(0).floats(ones(6)).floats(ones(2));
  return w;
}

// A refused load must leave no layers and no blobs. An extractor made from that net must also fail
// to extract even blob 0.
void expectEmpty(const Net& net) {
  EXPECT_EQ(net.layer_count(), 0);
  EXPECT_EQ(net.blob_count(), 0);
  Mat out;
  EXPECT_EQ(net.create_extractor().extract(0, out), -1);
}

TEST(NetLoading, ValidFormsLoad) {
  auto param = validParam().bytes();
  auto weights = validWeights().bytes();
  Net net;
  // Streaming last_error() puts the loader's own reason in the failure message.
  ASSERT_EQ(net.load_param(param.data(), param.size()), 0) << net.last_error();
  ASSERT_EQ(net.load_model(weights.data(), weights.size()), 0) << net.last_error();
  std::vector<float> in{1, 2, 3, 4};
  Extractor ex = net.create_extractor();
  // Mat(n, ptr) wraps the caller's floats without copying, so `in` must outlive the extraction.
  ASSERT_EQ(ex.input(0, Mat(4, in.data())), 0);
  Mat out;
  ASSERT_EQ(ex.extract(3, out), 0) << ex.last_error();
  // FC: 10 each; BN with slope 1, mean 1, var 1, bias 1: 10; FC: 30 + bias 1.
  EXPECT_FLOAT_EQ(out[0], 31.f);
  EXPECT_FLOAT_EQ(out[1], 31.f);
}

TEST(NetLoading, MalformedParametersAreRefused) {
  using Edit = std::function<void(std::vector<int32_t>&)>;
  // Each case mutates the int32 words of the valid form in place. It then names the exact message
  // the loader must give.
  struct Case {
    const char* what;
    Edit edit;
    const char* error;
  };
  // Word offsets in the valid form: header 0..2; Input 3..7; FC 8..19; BN 20..27; FC 28..39.
  const Case cases[] = {
      {"bad magic", [](auto& w) { w[0] = 7767518; }, "bad magic 7767518 (expected 7767517)"},
      {"no layers", [](auto& w) { w[1] = 0; }, "layer count 0 does not fit the parameter data"},
      {"layer count too large", [](auto& w) { w[1] = 1000; },
       "layer count 1000 does not fit the parameter data"},
      {"layer count too small", [](auto& w) { w[1] = 3; },
       "48 bytes of parameter data follow the last layer"},
      {"blob count too small", [](auto& w) { w[2] = 3; },
       "layer 3 (InnerProduct): top blob index 3 is out of range (blob count 3)"},
      {"blob count too large", [](auto& w) { w[2] = 5; },
       "blob 4 is not the top of any layer (blob count 5)"},
      {"negative blob count", [](auto& w) { w[2] = -1; },
       "blob count -1 does not fit the parameter data"},
      {"unknown type", [](auto& w) { w[8] = 6; }, "layer 1: unknown layer type index 6"},
      {"wrong arity", [](auto& w) { w[9] = 2; },
       "layer 1 (InnerProduct): does not take 2 bottoms and 1 tops"},
      {"huge blob counts", [](auto& w) { w[9] = 0x40000000; },
       "layer 1 (InnerProduct): blob counts 1073741824 and 1 do not fit the parameter data"},
      {"bottom out of range", [](auto& w) { w[11] = 4; },
       "layer 1 (InnerProduct): bottom blob index 4 is out of range (blob count 4)"},
      {"negative bottom", [](auto& w) { w[11] = -1; },
       "layer 1 (InnerProduct): bottom blob index -1 is out of range (blob count 4)"},
      {"bottom from a later layer", [](auto& w) { w[11] = 2; },
       "layer 1 (InnerProduct): bottom blob 2 is not the top of an earlier layer"},
      {"top given twice", [](auto& w) { w[12] = 0; },
       "layer 1 (InnerProduct): blob 0 is already the top of layer 0"},
      {"param id out of range", [](auto& w) { w[13] = 40; },
       "layer 1 (InnerProduct): parameter id 40 is out of range"},
      {"param given twice", [](auto& w) { w[15] = 0; },
       "layer 1 (InnerProduct): parameter 0 is given twice"},
      {"unsupported param", [](auto& w) { w[15] = 9; },
       "layer 1 (InnerProduct): unsupported parameter 9"},
      {"zero outputs", [](auto& w) { w[14] = 0; },
       "layer 1 (InnerProduct): num_output 0 is out of range"},
      {"bias term 2", [](auto& w) { w[16] = 2; },
       "layer 1 (InnerProduct): bias_term must be 0 or 1, not 2"},
      {"weight count not a multiple", [](auto& w) { w[18] = 13; },
       "layer 1 (InnerProduct): weight_data_size 13 is not a positive multiple of num_output 3"},
      {"widths do not chain", [](auto& w) { w[26] = 4; },
       "layer 2 (BatchNorm): has 4 channels but its bottom has width 3"},
      {"missing end marker", [](auto& w) { w.pop_back(); },
       "layer 3 (InnerProduct): parameter list ends before its closing -233"},
  };
  // Each case starts from a fresh valid form, so the edits never add up. For example, "layer count
  // too small" stops parsing after the BN at word 27, which leaves the last FC's 12 words, 48
  // bytes, unread. "huge blob counts" writes 0x40000000, which is the 1073741824 in its message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParamWriter p = validParam();
    // The edit acts on the word vector, and bytes() serializes it only after the edit.
    c.edit(p.words());
    auto bytes = p.bytes();
    Net net;
    EXPECT_EQ(net.load_param(bytes.data(), bytes.size()), -1);
    EXPECT_EQ(net.last_error(), c.error);
    // The net must be left empty even though load_param failed partway through.
    expectEmpty(net);
  }
}

TEST(NetLoading, OtherParameterFormFaults) {
  struct Case {
    const char* what;
    ParamWriter param;
    const char* error;
  };
  // A vector is used because the array case must be changed after it is built.
  std::vector<Case> cases;
  cases.push_back({"binary operation other than addition",
                   ParamWriter(3, 3)
                       .layer(test::kInputType, {}, {0})
                       .layer(test::kInputType, {}, {1})
                       .layer(test::kBinaryOpType, {0, 1}, {2}, {{0, 2}}),
                   "layer 2 (BinaryOp): operation 2 is not supported (only 0, addition)"});
  // Param 0 on an Input layer gives its width here, so the addition sees widths 3 and 4.
  cases.push_back({"addition of unequal widths",
                   ParamWriter(3, 3)
                       .layer(test::kInputType, {}, {0}, {{0, 3}})
                       .layer(test::kInputType, {}, {1}, {{0, 4}})
                       .layer(test::kBinaryOpType, {0, 1}, {2}),
                   "layer 2 (BinaryOp): adds widths 3 and 4"});
  cases.push_back({"two-dimensional input",
                   ParamWriter(1, 1).layer(test::kInputType, {}, {0}, {{0, 3}, {1, 2}}),
                   "layer 0 (Input): only one-dimensional inputs are supported"});
  cases.push_back({"array with a bad length",
                   ParamWriter(1, 1).arrayLayer(test::kInputType, {}, {0}, 0, {}),
                   ""});
  // This overwrites the word before the closing -233 with 100. The expected message reports it as
  // a bad length for array parameter 0.
  cases.back().param.words()[cases.back().param.words().size() - 2] = 100;
  cases.back().error = "layer 0 (Input): array parameter 0 has a bad length";
  // The ReLU is given no bottoms. The arity check fires before the array is looked at, so that is
  // the error reported.
  cases.push_back({"array where a value is expected",
                   ParamWriter(1, 1).arrayLayer(test::kReLUType, {}, {0}, 0, {1, 2}),
                   "layer 0 (ReLU): does not take 0 bottoms and 1 tops"});
  // This loop does not call expectEmpty; it checks only the return code and the message.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = c.param.bytes();
    Net net;
    EXPECT_EQ(net.load_param(bytes.data(), bytes.size()), -1);
    EXPECT_EQ(net.last_error(), c.error);
  }
  // Sizes that are not whole int32 values, and data shorter than the header.
  auto bytes = validParam().bytes();
  Net net;
  // One byte short of the valid form is not a multiple of 4.
  EXPECT_EQ(net.load_param(bytes.data(), bytes.size() - 1), -1);
  EXPECT_EQ(net.last_error(),
            "parameter data of " + std::to_string(bytes.size() - 1) +
                " bytes is not a whole number of int32 values");
  // Eight bytes hold only two of the three header words (12 bytes).
  EXPECT_EQ(net.load_param(bytes.data(), 8), -1);
  EXPECT_EQ(net.last_error(), "parameter data of 8 bytes is shorter than its 12-byte header");
  EXPECT_EQ(net.load_param(nullptr, 0), -1);
  EXPECT_EQ(net.last_error(), "no parameter data");
}

TEST(NetLoading, EveryTruncationOfEitherFormIsRefused) {
  auto param = validParam().bytes();
  auto weights = validWeights().bytes();
  // Every prefix length from 0 up to one byte short is tried, each of which must fail with some
  // message.
  for (size_t size = 0; size < param.size(); ++size) {
    // A copy of exactly `size` bytes, so that a read past the end is caught by the sanitizers.
    std::vector<unsigned char> cut(param.begin(), param.begin() + long(size));
    Net net;
    EXPECT_EQ(net.load_param(cut.data(), cut.size()), -1) << size;
    EXPECT_FALSE(net.last_error().empty());
  }
  for (size_t size = 0; size < weights.size(); ++size) {
    std::vector<unsigned char> cut(weights.begin(), weights.begin() + long(size));
    Net net;
    // The parameters load in full first, so only the weights can be at fault.
    ASSERT_EQ(net.load_param(param.data(), param.size()), 0);
    EXPECT_EQ(net.load_model(cut.data(), cut.size()), -1) << size;
    // Every cut of the weights, including a cut inside a type tag or at size 0, must be reported
    // as the weights ending early.
    EXPECT_NE(net.last_error().find("weights end"), std::string::npos) << net.last_error();
    expectEmpty(net);
  }
}

TEST(NetLoading, MalformedWeightsAreRefused) {
  auto param = validParam().bytes();
  auto weights = validWeights().bytes();
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    size_t offset;  // where in an aligned buffer the bytes start
    const char* error;
  };
  std::vector<unsigned char> bad_tag = weights;
  bad_tag[0] = 0x47;  // 0x00000047
  std::vector<unsigned char> fp16_tag = weights;
  const unsigned char fp16[4] = {0x47, 0x6B, 0x30, 0x01};  // 0x01306B47, half-precision data
  std::copy(fp16, fp16 + 4, fp16_tag.begin());
  std::vector<unsigned char> longer = weights;
  // Eight zero bytes are appended after the last layer's biases.
  longer.resize(weights.size() + 8, 0);
  // Dropping the last 4 bytes leaves only one of the last FC's two bias floats. The weights of
  // that layer start at byte 52 + 48 = 100 of the 132.
  std::vector<unsigned char> short_bias(weights.begin(), weights.end() - 4);
  const Case cases[] = {
      {"unknown tag", bad_tag, 0,
       "layer 1 (InnerProduct): weight type tag 0x00000047 is not supported (only 0, plain "
       "float32) (weights start at byte 0 of 136)"},
      {"half-precision tag", fp16_tag, 0,
       "layer 1 (InnerProduct): weight type tag 0x01306b47 is not supported (only 0, plain "
       "float32) (weights start at byte 0 of 136)"},
      {"bytes left over", longer, 0, "8 bytes of weight data are left over after the last layer"},
      {"short biases", short_bias, 0,
       "layer 3 (InnerProduct): weights end early: 2 biases need 8 bytes, 4 left (weights start "
       "at byte 100 of 132)"},
      {"unaligned", weights, 1, "weight data must be 4-byte aligned; it is used in place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer has 8 spare bytes so that offset 1 still fits. Because the vector's storage comes
    // from operator new, offset 0 is 4-byte aligned and offset 1 is not.
    std::vector<unsigned char> buffer(c.bytes.size() + 8);
    std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin() + long(c.offset));
    Net net;
    ASSERT_EQ(net.load_param(param.data(), param.size()), 0);
    EXPECT_EQ(net.load_model(buffer.data() + c.offset, c.bytes.size()), -1);
    EXPECT_EQ(net.last_error(), c.error);
    expectEmpty(net);
  }
}

TEST(NetLoading, WeightsNeedParametersAndLoadOnce) {
  auto param = validParam().bytes();
  auto weights = validWeights().bytes();
  Net net;
  // With no parameters, load_model must refuse.
  EXPECT_EQ(net.load_model(weights.data(), weights.size()), -1);
  EXPECT_EQ(net.last_error(), "the parameters must be loaded before the weights");
  std::vector<unsigned char> bad = param;
  // Zeroing byte 0 clears the low byte of the magic, giving the 7767296 in the message below.
  bad[0] = 0;
  EXPECT_EQ(net.load_param(bad.data(), bad.size()), -1);
  // After a failed load_param, load_model reports that earlier failure instead of its own.
  EXPECT_EQ(net.load_model(weights.data(), weights.size()), -1);
  EXPECT_EQ(net.last_error(), "the parameters did not load: bad magic 7767296 (expected 7767517)");
  ASSERT_EQ(net.load_param(param.data(), param.size()), 0);
  ASSERT_EQ(net.load_model(weights.data(), weights.size()), 0);
  // A second load_model on an already loaded net must fail.
  EXPECT_EQ(net.load_model(weights.data(), weights.size()), -1);
  EXPECT_EQ(net.last_error(), "the weights are already loaded; load the parameters again first");
  // A net without weights reports it when run.
  ASSERT_EQ(net.load_param(param.data(), param.size()), 0);
  std::vector<float> in(4, 1.f);
  Extractor ex = net.create_extractor();
  ASSERT_EQ(ex.input(0, Mat(4, in.data())), 0);
  Mat out;
  EXPECT_EQ(ex.extract(3, out), -1);
  EXPECT_EQ(ex.last_error(), "layer 1 (InnerProduct): has no weights");
}

}  // namespace
}  // namespace kinolyt::nn

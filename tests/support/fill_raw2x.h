// A raw2x object that fills the output stream with one byte and succeeds:
// for frames whose image is not the point, which need no GPU runtime.
#ifndef ORVEX_TEST_FILL_RAW2X_H
#define ORVEX_TEST_FILL_RAW2X_H

#include <cstdint>
#include <cstring>

#include "orvex/host/raw2x_param.h"

namespace orvex_test {

class FillRaw2x : public Raw2xObject {
public:
    explicit FillRaw2x(uint8_t value) : value(value) {}
    int32_t Process(Raw2xParam *param, int32_t) override
    {
        std::memset(param->outStreamInfo.virtAddr, value, param->outStreamInfo.size);
        return 0;
    }
    const uint8_t value;
};

}  // namespace orvex_test

#endif

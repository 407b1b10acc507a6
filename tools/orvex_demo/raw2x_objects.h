// The reference raw2x objects the demo can hand the library.
#ifndef ORVEX_DEMO_RAW2X_OBJECTS_H
#define ORVEX_DEMO_RAW2X_OBJECTS_H

#include <memory>

#include "host_raw2x/raw2x_settings.h"
#include "options.h"
#include "orvex/host/raw2x_client.h"
#include "orvex/host/raw2x_param.h"

namespace orvex_demo {

std::unique_ptr<Raw2xObject> MakeRaw2x(Raw2xKind kind, const orvex_host::Raw2xSettings &settings, unsigned threads);

// The raw2x object a camera host that drives its algorithm through a
// Raw2xClient hands the library: entry 2 is the client's raw-to-YUV command.
class ClientRaw2x : public Raw2xObject {
public:
    explicit ClientRaw2x(Raw2xClient *client) : client(client) {}
    // 0, or -1 when the client reports a failure (it has logged why).
    int32_t Process(Raw2xParam *param, int32_t mountPosition) override;

private:
    Raw2xClient *client;
};

}  // namespace orvex_demo

#endif

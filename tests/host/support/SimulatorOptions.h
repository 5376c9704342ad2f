#pragma once

#include "host/testing/hfesim/HfeSimulator.h"
#include "tests/host/support/TestCertificates.h"

namespace vantor {
namespace testing {

// The HFE simulator with the shared test certificates: the server's certificate for
// 127.0.0.1 and localhost, and the CA whose client certificates it accepts.
inline hfesim::HfeSimulator::Options simulatorOptions()
{
    auto const& certs = TestCertificates::shared();
    hfesim::HfeSimulator::Options options;
    options.certificatePath = certs.serverCertificate;
    options.keyPath = certs.serverKey;
    options.caPath = certs.caCertificate;
    return options;
}

} // namespace testing
} // namespace vantor

// MQTT addresses: what is taken and what is refused, with the reason.
#include <gtest/gtest.h>

#include "calllog/MqttClient.h"

namespace ringlark {
namespace {

std::string Parsed(const std::string& url) {
    std::string error;
    const auto endpoint = ParseMqttUrl(url, error);
    return endpoint ? endpoint->Host + " " + std::to_string(endpoint->Port) : "error: " + error;
}

TEST(MqttUrl, TakesHostAndPort) {
    EXPECT_EQ(Parsed("mqtt://broker.local"), "broker.local 1883");
    EXPECT_EQ(Parsed("mqtt://127.0.0.1:1884/"), "127.0.0.1 1884");
    EXPECT_EQ(Parsed("broker:2000"), "broker 2000");
}

TEST(MqttUrl, RefusesCredentialsOtherSchemesAndBadPorts) {
    EXPECT_EQ(Parsed("mqtt://user:secret@broker"),
              "error: give the MQTT user and password in a file (--mqtt-credentials) or in "
              "RINGLARK_MQTT_USER and RINGLARK_MQTT_PASSWORD, not in the address");
    EXPECT_EQ(Parsed("mqtts://broker"),
              "error: only mqtt:// addresses are supported: mqtts://broker");
    EXPECT_EQ(Parsed("mqtt://broker:0"), "error: not a port: 0");
    EXPECT_EQ(Parsed("mqtt://broker:x"), "error: not a port: x");
    EXPECT_EQ(Parsed("mqtt://"), "error: not an MQTT address: mqtt://");
    EXPECT_EQ(Parsed("mqtt://a/b"), "error: not an MQTT address: mqtt://a/b");
}

}  // namespace
}  // namespace ringlark

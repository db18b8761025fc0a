/*
 * Publishes the parsed settings as process-wide defaults: the factory first, because the logger
 * made next is built from it.
 */
#include "cliframe/cli/log_options.hpp"

#include "cliframe/log/default.hpp"

namespace cliframe::cli {

Error LogOptions::Init(App&) {
  log::LoggerFactory factory;
  factory.Level = LogLevel;
  factory.Format = LogFormat;
  factory.Fields = LogFields;
  factory.ForceFormat = LogForceFormat;
  log::SetDefaultFactory(std::move(factory));
  log::SetDefaultLogger(log::New());
  return {};
}

}  // namespace cliframe::cli

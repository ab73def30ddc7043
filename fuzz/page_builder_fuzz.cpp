// The page builder with a template of arbitrary bytes, with and without the SVG chart.
#include "fuzz_support.h"
#include "web/page_builder.h"
#include "web/server_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzLiveState live;
  FuzzReader in(data, size);
  const uint8_t mode = in.Byte();
  live.settings.ShowSVGchart = mode & 1;
  live.sep = (mode & 2) ? ',' : '.';
  live.template_path = WriteFuzzFile("Tavrel.html.template", in.Rest());
  ServerLog log(live.clock, live.locale);
  PageBuilder builder;
  builder.BuildPageText(live.Inputs(), log);
  return 0;
}

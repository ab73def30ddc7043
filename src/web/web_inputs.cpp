/*
 * Joins the default page template's path below the application-data folder.
 */
#include "web/web_inputs.h"

#include "platform/platform.h"

std::string DefaultPageTemplateFile() {
  const std::string d(1, platform::PathDelimiter());
  return platform::AppDataFolder() + d + "Quarvenn" + d + "Tavrel" + d + "Tavrel.html.template";
}

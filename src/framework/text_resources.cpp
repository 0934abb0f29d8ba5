#include "framework/text_resources.h"

#include "framework/translator.h"
#include "platform/platform.h"

namespace zonte {

TCustomTextResources::TCustomTextResources(TComponent* owner) : TComponent(owner) {
  // The walk over the owner leaves these texts alone: they are translated by
  // a run of their own.
  SetTag(TWtransl::kTagCustomOnly);
}

void TCustomTextResources::TranslateTexts(TWtransl& translator,
                                          TWtranslLanguagesList& lngResources) {
  if (translated_) return;
  translated_ = true;
  for (std::string* text : texts_) {
    try {
      *text =
          platform::WideToAnsi(translator.TranslateText(platform::AnsiToWide(*text), lngResources));
    } catch (...) {
    }
  }
}

TTextResources::TTextResources(TComponent* owner) : TCustomTextResources(owner) {
  AddText(&RedirectingBytes);
}

}  // namespace zonte

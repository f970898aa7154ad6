// Small types shared by the viewer's units.
#pragma once

namespace qv {

enum TqvSelectionType { stImage, stText };

enum TqvViewerMode { vmHand, vmSelect, vmSnapshot, vmZoom, vmHighlight, vmNone };
enum TqvStdZoomType { sztActualSize, sztFitPage, sztFitWidth, sztCustom };
enum TqvViewerMouseActivity { vmaButtonDown, vmaButtonUp, vmaMoving, vmaSelecting };
enum TqvFormMouseActivity { fmaClick, fmaEnter, fmaExit };
enum TqvResDPISource { rsUseCustom, rsUseSystem };

// A page number, from 1. Signed, so that arithmetic such as "current − n − 1" cannot wrap.
using TPageIndex = int;
// A display resolution in dots per inch, 1..32767.
using TResDPI = int;
constexpr TResDPI kMaxResDPI = 32767;

} // namespace qv

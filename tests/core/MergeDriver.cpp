/*
 * Replays the merge engine's automation steps against a NativeBackend, so a test can see how that
 * backend copes with them. mergeOnto makes the output in one application, either new or opened
 * from a base deck, and saves it under the output name. pasteSources then copies every slide of
 * every source in from a second application; the output is saved again and both applications quit.
 * In keep mode carryFormatting follows each paste with the source slide's design, colour scheme
 * and background. Steps the engine would shrug off go through tolerate, which records the
 * AutomationError in the MergeRun and lets the run continue.
 */
#include "MergeDriver.h"

namespace tavisk::fixtures {

namespace {

template <typename Step>
void tolerate(MergeRun& run, Step&& step)
{
    // Only AutomationError is caught; any other exception leaves the run.
    try {
        step();
    } catch (const AutomationError& e) {
        run.errors.push_back(e.what());
    }
}

void carryFormatting(MergeRun& run, automation::Slide& source, automation::Slide& target)
{
    tolerate(run, [&] { target.SetDesign(source.Design()); });
    tolerate(run, [&] { target.SetColorScheme(source.ColorScheme()); });
    // A slide that follows the master background has no background of its own to carry, only the
    // design and colour scheme already set.
    if (source.FollowMasterBackground())
        return;
    tolerate(run, [&] { target.SetFollowMasterBackground(false); });
    // Fetching the two fills is not wrapped: an AutomationError here leaves carryFormatting, so
    // the tolerate around the slide in pasteSources records it and the slide is not counted.
    auto from = source.Background()->Fill();
    auto to = target.Background()->Fill();
    tolerate(run, [&] { to->SetVisible(from->Visible()); });
    tolerate(run, [&] { to->SetForeColor(*from->ForeColor()); });
    tolerate(run, [&] { to->SetBackColor(*from->BackColor()); });
    std::int32_t type = 0;
    // An unreadable fill type ends the carry quietly, with no entry in run.errors.
    try {
        type = from->Type();
    } catch (const AutomationError&) {
        return;
    }
    switch (type) {
    case automation::FillSolid:
        tolerate(run, [&] {
            // The transparency is reset to 0 before the target fill is switched to solid.
            to->SetTransparency(0);
            to->Solid();
        });
        break;
    case automation::FillPatterned:
        to->Patterned(from->Pattern());
        break;
    case automation::FillGradient:
        tolerate(run, [&] {
            switch (from->GradientColorType()) {
            case automation::GradientOneColor:
                to->OneColorGradient(from->GradientStyle(), from->GradientVariant(), from->GradientDegree());
                break;
            case automation::GradientTwoColors:
                to->TwoColorGradient(from->GradientStyle(), from->GradientVariant());
                break;
            case automation::GradientPresetColors:
                to->PresetGradient(from->GradientStyle(), from->GradientVariant(), from->PresetGradientType());
                break;
            default:
                break;
            }
        });
        break;
    case automation::FillTextured:
        tolerate(run, [&] {
            if (from->TextureType() == automation::TexturePreset)
                to->PresetTextured(from->PresetTexture());
        });
        break;
    case automation::FillPicture:
        tolerate(run, [&] {
            // Slide shapes and master shapes are hidden before the export, so the picture holds
            // the background alone. The target then takes that file as its picture, and both kinds
            // of shape are shown again.
            if (source.Shapes()->Count() > 0)
                source.Shapes()->Range()->SetVisible(false);
            const bool display = source.DisplayMasterShapes();
            source.SetDisplayMasterShapes(false);
            source.Export("background.png", "png");
            to->UserPicture("background.png");
            source.SetDisplayMasterShapes(display);
            if (source.Shapes()->Count() > 0)
                source.Shapes()->Range()->SetVisible(true);
        });
        break;
    default:
        break;
    }
}

void pasteSources(MergeRun& run, automation::Presentations& presentations, automation::Presentation& target,
                  const std::vector<std::filesystem::path>& sources, bool keepSourceFormatting)
{
    for (const auto& path : sources) {
        auto source = presentations.Open(path.string(), true, true);
        const std::int32_t count = source->Slides()->Count();
        // Automation collections are 1-based, so j runs from 1 to the count read once before the
        // loop.
        for (std::int32_t j = 1; j <= count; ++j) {
            // Each slide gets its own tolerate, so a failing slide skips only itself. run.slides
            // grows only when copy, paste and any formatting all got through.
            tolerate(run, [&] {
                auto slide = source->Slides()->Item(j);
                slide->Copy();
                auto pasted = target.Slides()->Paste();
                if (keepSourceFormatting)
                    carryFormatting(run, *slide, *pasted);
                ++run.slides;
            });
        }
        source->Close();
    }
}

} // namespace

namespace {

// The engine's steps: the output made (or opened from a base deck) and saved,
// the sources pasted, the output saved again.
MergeRun mergeOnto(NativeBackend& backend, const std::filesystem::path* base,
                   const std::vector<std::filesystem::path>& sources, const std::filesystem::path& output,
                   bool keepSourceFormatting)
{
    MergeRun run;
    auto sourceApplication = backend.createApplication();
    auto targetApplication = backend.createApplication();
    std::shared_ptr<automation::Presentation> target;
    if (base) {
        target = targetApplication->Presentations()->Open(base->string(), false);
    } else {
        targetApplication->Presentations()->Add(true);
        target = targetApplication->Presentations()->Item(1);
        // A new output has its slide numbering start at 1; an opened base keeps its own.
        target->PageSetup()->SetFirstSlideNumber(1);
    }
    // The output is saved under its final name before any paste, then saved again with the merged
    // slides.
    target->SaveAs(output.string());
    pasteSources(run, *sourceApplication->Presentations(), *target, sources, keepSourceFormatting);
    target->SaveAs(output.string());
    sourceApplication->Quit();
    targetApplication->Quit();
    return run;
}

} // namespace

MergeRun mergeThroughSurface(NativeBackend& backend, const std::vector<std::filesystem::path>& sources,
                             const std::filesystem::path& output, bool keepSourceFormatting)
{
    // A null base tells mergeOnto to start from a new presentation instead of opening one.
    return mergeOnto(backend, nullptr, sources, output, keepSourceFormatting);
}

MergeRun mergeOntoBase(NativeBackend& backend, const std::filesystem::path& base,
                       const std::vector<std::filesystem::path>& sources, const std::filesystem::path& output,
                       bool keepSourceFormatting)
{
    return mergeOnto(backend, &base, sources, output, keepSourceFormatting);
}

} // namespace tavisk::fixtures

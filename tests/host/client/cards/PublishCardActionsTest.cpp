// The desktop client's "Publish card" actions: which page arguments each context gets
// and that the dialog the UI factory has for IPublishCardDialog opens with them.
#include "host/client/cards/PublishCardActions.h"
#include "host/client/framework/DialogBase.h"
#include "host/client/framework/UIFactory.h"

#include <gtest/gtest.h>

using vantor::common::IPublishCardDialog;
using vantor::host::PublishCardActions;
using Context = IPublishCardDialog::PublishContext;
using Args = QMap<QString, QVariant>;

namespace {

// Stands in for the card dialog the UI factory makes.
class RecordingCardDialog : public vantor::client::DialogBase, public IPublishCardDialog
{
public:
    // Keeps what the factory binding passed in, so the test can read the context and arguments the
    // dialog was opened with.
    RecordingCardDialog(Context context, Args arguments) : context(context), arguments(std::move(arguments)) {}
    Context getContext() const override { return context; }

    Context context;
    Args arguments;
};

TEST(PublishCardActions, PageArgumentsPerContext)
{
    struct Case {
        Context context;
        int user;
        Args expected;
    };
    // A positive user gives userId for a temporary card and selectedUserId for guest edit or a
    // registered guest. A new guest gets none, and users 0 and -1 get no arguments.
    const Case cases[] = {
        {Context::TemporaryCardContext, 5, Args{{"userId", 5}}},
        {Context::NewGuestContext, 5, Args{}},
        {Context::GuestEditContext, 5, Args{{"selectedUserId", 5}}},
        {Context::RegisteredGuestContext, 5, Args{{"selectedUserId", 5}}},
        {Context::TemporaryCardContext, 0, Args{}},
        {Context::RegisteredGuestContext, -1, Args{}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(PublishCardActions::pageArguments(c.context, c.user), c.expected) << int(c.context) << " " << c.user;
}

TEST(PublishCardActions, EveryContextHasOneActionAndTheGuestEditNeedsAGuest)
{
    QList<int> contexts;
    for (auto const& action : PublishCardActions::actions()) {
        contexts << int(action.context);
        EXPECT_FALSE(action.text.isEmpty());
        // An empty refusal means the action is allowed. With user 4 and the flag true, every
        // action passes.
        EXPECT_TRUE(PublishCardActions::refusal(action, 4, true).isEmpty());
        const bool edit = action.context == Context::GuestEditContext;
        // With the flag false, only GuestEditContext is refused, for user 0 and for user 4 alike.
        EXPECT_EQ(PublishCardActions::refusal(action, 0, false).isEmpty(), !edit);
        EXPECT_EQ(PublishCardActions::refusal(action, 4, false).isEmpty(), !edit);
    }
    std::sort(contexts.begin(), contexts.end());
    // After sorting, the contexts 0 to 3 each appear exactly once, which the loop above has
    // already checked for text and refusal.
    EXPECT_EQ(contexts, (QList<int>{0, 1, 2, 3}));
}

TEST(PublishCardActions, OpensTheFactorysDialogWithContextAndArguments)
{
    auto& bindings = vantor::client::UIFactory::dialogBindings;
    // The global bindings are saved and restored after each change, so other tests see the factory
    // as it was.
    const auto saved = bindings;
    // The factory passes its arguments as a tuple of context and page arguments, and this binding
    // unpacks them to build the recording dialog.
    bindings[typeid(IPublishCardDialog)] = [](vexo::any const& args) -> vantor::common::IDialogBase* {
        auto values = vexo::any_cast<std::tuple<Context, Args>>(args);
        return new RecordingCardDialog(std::get<0>(values), std::get<1>(values));
    };
    Context seen = Context::NewGuestContext;
    Args arguments;
    // open hands the dialog to the callback and returns the callback's result. Here guest edit
    // with user 12 yields selectedUserId 12.
    EXPECT_TRUE(PublishCardActions::open(nullptr, Context::GuestEditContext, 12, [&](IPublishCardDialog* dialog) {
        auto* recording = dynamic_cast<RecordingCardDialog*>(dialog);
        EXPECT_TRUE(recording);
        seen = dialog->getContext();
        arguments = recording ? recording->arguments : Args();
        return true;
    }));
    EXPECT_EQ(seen, Context::GuestEditContext);
    EXPECT_EQ(arguments, (Args{{"selectedUserId", 12}}));
    // A callback that returns false makes open return false.
    EXPECT_FALSE(PublishCardActions::open(nullptr, Context::NewGuestContext, 0, [](IPublishCardDialog*) { return false; }));
    bindings = saved;

    // Nothing bound for the interface: the UI factory's error reaches the caller.
    bindings.erase(typeid(IPublishCardDialog));
    // The call without a callback throws out_of_range, the error of a failed lookup in the
    // factory's bindings.
    EXPECT_THROW(PublishCardActions::open(nullptr, Context::NewGuestContext, 0), std::out_of_range);
    bindings = saved;
}

} // namespace

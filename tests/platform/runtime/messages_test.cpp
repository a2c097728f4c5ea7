// Messages by operation name: who receives them, in which order, and how arguments are checked.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

// Shared by both component types that log and by whatever World a test creates. Lines pile up in
// call order until take() or the fixture empties the list, so an expectation covers what was heard
// since the last take().
std::vector<std::string> gHeard;  // "<label>.<op>(<argument>)"

class MsRecv : public Component {
    PF_COMPONENT(MsRecv)
  public:
    std::string label;  // empty: the object's name
    Ref<Object> relay;  // where Nest sends Ping

    // The method names here are the strings the tests send, and each method's parameter type
    // decides which argument kinds are accepted, as the argument table below checks.
    static void reflect(TypeBuilder<MsRecv>& t) {
        t.PF_FIELD(label)
            .PF_FIELD(relay)
            .PF_OP(Ping)
            .PF_OP(Num)
            .PF_OP(Count)
            .PF_OP(Flag)
            .PF_OP(Name)
            .PF_OP(Where)
            .PF_OP(Who)
            .PF_OP(Comp)
            .PF_OP(Nest)
            .PF_OP(Kill)
            .PF_OP(Hide)
            .PF_OP(Boom);
    }

    void Ping() { hear("Ping", ""); }
    void Num(float v) { hear("Num", v); }
    void Count(int v) { hear("Count", v); }
    // Spelled out because a stream prints a bool as 1 or 0 by default.
    void Flag(bool v) { hear("Flag", v ? "true" : "false"); }
    void Name(const std::string& v) { hear("Name", v); }
    void Where(Vec3 v) {
        // The vector is flattened by hand so that hear() gets something printable; Vec3{1, 2, 3}
        // becomes "1,2,3", as whole floats stream without decimals.
        std::ostringstream s;
        s << v.x << "," << v.y << "," << v.z;
        hear("Where", s.str());
    }
    // A null reference is a legal argument, so it is tested before name() is reached.
    void Who(Ref<Object> o) { hear("Who", o ? o->name() : "null"); }
    void Comp(Ref<MsRecv> c) { hear("Comp", c ? c->who() : "null"); }
    // Logs before sending, so the outer line precedes the lines the inner send causes. relay may
    // be this component's own object; Ping then runs here while Nest is still on the stack.
    void Nest() {
        hear("Nest", "");
        world().send(relay, "Ping");
    }
    // Ends its own object in the middle of a delivery. The line is written first because who() may
    // have to read the object's name.
    void Kill() {
        hear("Kill", "");
        world().destroy(&object());
    }
    // The tests leave relay unset, so the dereference itself raises the null reference error; the
    // result of name() does not matter.
    void Boom() {
        hear("Boom", "");
        relay->name();
    }
    // The gentler counterpart of Kill: the object survives but is inactive by the time delivery
    // would go on to the next component.
    void Hide() {
        hear("Hide", "");
        object().setActive(false);
    }

    std::string who() const { return label.empty() ? object().name() : label; }

  private:
    template <class V>
    void hear(const char* op, const V& v) {
        // Goes through a stream so that one template serves floats, ints and strings. An empty
        // string gives "a.Ping()", and 1.5f gives "r.Num(1.5)".
        std::ostringstream s;
        s << who() << "." << op << "(" << v << ")";
        gHeard.push_back(s.str());
    }
};

// A second type answering Ping, and one answering nothing.
class MsEcho : public Component {
    PF_COMPONENT(MsEcho)
  public:
    static void reflect(TypeBuilder<MsEcho>& t) { t.PF_OP(Ping); }
    // Logs the object's name and no label, so "O.echo" tells this type's answer apart from that of
    // a MsRecv on the same object.
    void Ping() { gHeard.push_back(object().name() + ".echo"); }
};

class MsDeaf : public Component {
    PF_COMPONENT(MsDeaf)
  public:
    // Registered with no operations: the component sits on an object yet can never count as a
    // receiver.
    static void reflect(TypeBuilder<MsDeaf>&) {}
};

class MessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registration comes before the tests add these components. The once-only log state is
        // reset too, so a message already reported in an earlier test can be seen again.
        registerComponent<MsRecv>();
        registerComponent<MsEcho>();
        registerComponent<MsDeaf>();
        gHeard.clear();
        resetLogOnce();
    }
    void TearDown() override { gHeard.clear(); }
    // Joins the lines with single spaces and empties the list, so a second call straight after
    // returns "". That is also the result expected when nobody answered.
    static std::string take() {
        std::string out;
        for (auto& s : gHeard) out += (out.empty() ? "" : " ") + s;
        gHeard.clear();
        return out;
    }
    // An empty label makes the receiver log under its object's name. The pointer is returned so
    // that callers can disable it or set its relay in the same statement.
    MsRecv* recv(Object* o, const char* label = "") {
        MsRecv* r = o->addComponent<MsRecv>();
        r->label = label;
        return r;
    }

    World world;
};

TEST_F(MessagesTest, SendReachesEveryAnsweringComponentInOrderDisabledOnesIncluded) {
    Object* o = world.createObject("O");
    recv(o, "a");
    o->addComponent<MsDeaf>();
    o->addComponent<MsEcho>();
    // The receiver labelled c is disabled at once, yet its line is expected in every check below:
    // being disabled does not exclude a component from messages.
    recv(o, "c")->setEnabled(false);
    // Before any frame: operations may be called before start.
    EXPECT_FALSE(o->getComponent<MsRecv>()->started());
    EXPECT_TRUE(world.send(Ref<Object>(o), "Ping"));
    EXPECT_EQ(take(), "a.Ping() O.echo c.Ping()");
    // The frame gives the components their chance to start; the same three lines are then expected
    // again, this time through the object's own sendMessage.
    world.frame(1.f / 60);
    EXPECT_TRUE(o->sendMessage("Ping"));
    EXPECT_EQ(take(), "a.Ping() O.echo c.Ping()");
    // The component convenience sends to its own object.
    EXPECT_TRUE(o->getComponent<MsEcho>()->sendMessage("Ping"));
    EXPECT_EQ(take(), "a.Ping() O.echo c.Ping()");
}

TEST_F(MessagesTest, TargetsThatCannotAnswer) {
    // The target is built by a function so that each case can create it in its own world. required
    // is passed to send, and answered is what send must return.
    struct Case {
        const char* what;
        std::function<Ref<Object>(World&)> target;
        bool required;
        bool answered;
        const char* heard;
        const char* error;  // empty: nothing logged
    };
    // The receiver has no label, so an answer carries the object's name and reads "X.Ping()".
    auto withRecv = [this](World& w) {
        Object* o = w.createObject("X");
        recv(o);
        return o;
    };
    const Case cases[] = {
        {"answering", [&](World& w) { return Ref<Object>(withRecv(w)); }, true, true, "X.Ping()", ""},
        {"inactive",
         [&](World& w) {
             Object* o = withRecv(w);
             o->setActive(false);
             return Ref<Object>(o);
         },
         false, false, "", ""},
        // An inactive or missing target is silent even when a receiver is required.
        {"inactive, receiver required",
         [&](World& w) {
             Object* o = withRecv(w);
             o->setActive(false);
             return Ref<Object>(o);
         },
         true, false, "", ""},
        {"under an inactive parent",
         [&](World& w) {
             // Only the parent is switched off. The object's own active flag is left alone, so the
             // silence must come from its place in the hierarchy.
             Object* p = w.createObject("P");
             Object* o = withRecv(w);
             o->transform().setParent(&p->transform());
             p->setActive(false);
             return Ref<Object>(o);
         },
         true, false, "", ""},
        {"null", [](World&) { return Ref<Object>(); }, true, false, "", ""},
        {"destroyed",
         [&](World& w) {
             // The reference is taken while the object is alive, so this case covers a reference
             // that has outlived its target, unlike the null case above.
             Object* o = withRecv(w);
             Ref<Object> r(o);
             w.destroy(o);
             return r;
         },
         true, false, "", ""},
        {"nobody answers", [](World& w) { return Ref<Object>(w.createObject("Deaf")); }, false, false, "",
         ""},
        {"nobody answers, receiver required",
         [](World& w) {
             Object* o = w.createObject("Deaf");
             o->addComponent<MsDeaf>();
             return Ref<Object>(o);
         },
         true, false, "", "Message Ping sent to 'Deaf' has no receiver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        Ref<Object> target = c.target(w);
        // Capturing starts after the target is built, so only lines logged by the send are
        // counted.
        LogCapture log;
        EXPECT_EQ(w.send(target, "Ping", {}, c.required), c.answered);
        EXPECT_EQ(take(), c.heard);
        if (*c.error) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
            EXPECT_EQ(log.lines()[0].text, c.error);
        } else {
            // The streamed text is evaluated only when the expectation fails, and then there is at
            // least one line, so index 0 exists.
            EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
        }
    }
}

TEST_F(MessagesTest, DestroyedObjectsGetNoMessagesThroughTheirPointerEither) {
    Object* o = world.createObject("O");
    recv(o);
    // No frame runs between the destroy and the three calls. Each call requires a receiver, so the
    // empty log shows that a destroyed sender is silent and is not reported as having no receiver.
    world.destroy(o);
    LogCapture log;
    EXPECT_FALSE(o->sendMessage("Ping", {}, true));
    EXPECT_FALSE(o->broadcastMessage("Ping", {}, true));
    EXPECT_FALSE(o->sendMessageUpwards("Ping", {}, true));
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MessagesTest, BroadcastGoesDownInPreOrderAndUpwardsGoesNearestFirst) {
    // R { A { A1 }, B (inactive) { B1 }, C }
    Object* r = world.createObject("R");
    // Siblings are created in the order A, B, C, which is the order the broadcast is expected to
    // visit them.
    Object* a = world.createObject("A", &r->transform());
    Object* a1 = world.createObject("A1", &a->transform());
    Object* b = world.createObject("B", &r->transform());
    Object* b1 = world.createObject("B1", &b->transform());
    Object* c = world.createObject("C", &r->transform());
    for (Object* o : {r, a, a1, b, b1, c}) recv(o);
    // Added after A1's MsRecv, so A1.echo follows A1.Ping in both directions: moving up the tree
    // does not reverse the components of one object.
    a1->addComponent<MsEcho>();
    // Switching B off must silence B1 as well, so neither may appear in the broadcast from the
    // root.
    b->setActive(false);

    struct Case {
        const char* what;
        std::function<bool()> send;
        bool answered;
        const char* heard;
        const char* error;
    };
    // Created after the loop that adds receivers, so it stays without one. A message sent upwards
    // from it passes over it and is first answered by A1, its parent.
    Object* deaf = world.createObject("Deaf", &a1->transform());
    const Case cases[] = {
        {"broadcast from the root", [&] { return r->broadcastMessage("Ping"); }, true,
         "R.Ping() A.Ping() A1.Ping() A1.echo C.Ping()", ""},
        {"broadcast from a leaf", [&] { return c->broadcastMessage("Ping"); }, true, "C.Ping()", ""},
        {"broadcast from an inactive object", [&] { return b->broadcastMessage("Ping", {}, true); }, false,
         "", ""},
        {"upwards from a leaf", [&] { return a1->sendMessageUpwards("Ping"); }, true,
         "A1.Ping() A1.echo A.Ping() R.Ping()", ""},
        {"upwards from a deaf leaf", [&] { return deaf->sendMessageUpwards("Ping"); }, true,
         "A1.Ping() A1.echo A.Ping() R.Ping()", ""},
        {"upwards from an inactive object", [&] { return b1->sendMessageUpwards("Ping", {}, true); }, false,
         "", ""},
        {"broadcast nobody answers", [&] { return deaf->broadcastMessage("Ping", {}, true); }, false, "",
         "Message Ping broadcast from 'Deaf' has no receiver"},
        {"upwards nobody answers", [&] { return deaf->sendMessageUpwards("Unheard", {}, true); }, false, "",
         "Message Unheard sent upwards from 'Deaf' has no receiver"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LogCapture log;
        EXPECT_EQ(k.send(), k.answered);
        EXPECT_EQ(take(), k.heard);
        if (*k.error) {
            // Searches the captured lines for the text and does not check how many lines there
            // are, unlike the table of targets above.
            EXPECT_TRUE(log.contains(LogLevel::Error, k.error));
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

TEST_F(MessagesTest, ArgumentsAreCheckedAgainstTheParameter) {
    Object* o = world.createObject("O");
    MsRecv* self = recv(o, "r");
    MsDeaf* deaf = o->addComponent<MsDeaf>();
    struct Case {
        const char* op;
        Value arg;
        const char* heard;  // empty: refused with a warning naming the operation and the kind
        const char* kind;
    };
    // Conversion goes one way: int 3 fits a float parameter, but 2.5 is refused for an int and 1
    // for a bool. A transform passed as an object becomes its object. A component is judged by
    // what it refers to, so self fits Ref<MsRecv> and deaf does not, while a null component
    // arrives as null.
    const Case cases[] = {
        {"Num", 1.5f, "r.Num(1.5)", ""},
        {"Num", 3, "r.Num(3)", ""},  // an int is accepted by a float parameter
        {"Num", Value{}, "", "none"},
        {"Num", std::string("1"), "", "string"},
        {"Count", 7, "r.Count(7)", ""},
        {"Count", 2.5f, "", "float"},
        {"Flag", true, "r.Flag(true)", ""},
        {"Flag", 1, "", "int"},
        {"Name", std::string("hi"), "r.Name(hi)", ""},
        {"Name", Ref<Object>(o), "", "object"},
        {"Where", Vec3{1, 2, 3}, "r.Where(1,2,3)", ""},
        {"Who", Ref<Object>(o), "r.Who(O)", ""},
        {"Who", Ref<Transform>(&o->transform()), "r.Who(O)", ""},
        {"Who", Ref<Object>(), "r.Who(null)", ""},
        {"Comp", Ref<Component>(self), "r.Comp(r)", ""},
        {"Comp", Ref<Component>(deaf), "", "component"},
        {"Comp", Ref<Component>(), "r.Comp(null)", ""},
        // An operation without a parameter ignores what it is given.
        {"Ping", 5, "r.Ping()", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " with a " << valueKindName(c.arg));
        // Resets the once-only state for each case, so a warning given for one refused argument
        // cannot suppress the warning of a later case.
        resetLogOnce();
        LogCapture log;
        // A refused argument still counts as an answer: the type has the operation.
        EXPECT_TRUE(o->sendMessage(c.op, c.arg, true));
        EXPECT_EQ(take(), c.heard);
        if (*c.heard) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(log.contains(LogLevel::Warning, std::string("Operation ") + c.op +
                                                            " cannot take an argument of kind " + c.kind));
        }
    }
}

TEST_F(MessagesTest, NestedMessagesCompleteBeforeTheOuterOneGoesOn) {
    Object* x = world.createObject("X");
    Object* y = world.createObject("Y");
    recv(y);
    y->addComponent<MsEcho>();
    // x1 relays to Y, whose two components must both answer before x2 hears Nest.
    recv(x, "x1")->relay = Ref<Object>(y);
    recv(x, "x2")->relay = Ref<Object>(x);  // back to its own object: x1 and x2 hear Ping inside Nest
    EXPECT_TRUE(world.send(Ref<Object>(x), "Nest"));
    // The last two lines come from x2's relay to its own object: x1 answers a second time, and x2
    // answers Ping before its Nest has returned.
    EXPECT_EQ(take(), "x1.Nest() Y.Ping() Y.echo x2.Nest() x1.Ping() x2.Ping()");
}

TEST_F(MessagesTest, AReceiverThatEndsItsObjectStopsTheMessage) {
    struct Case {
        const char* op;
        const char* heard;
    };
    // Both receivers have the operation, but the one labelled b must stay silent once a has
    // destroyed or deactivated the object. The send still returns true because a answered.
    const Case cases[] = {{"Kill", "a.Kill()"}, {"Hide", "a.Hide()"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        World w;
        Object* o = w.createObject("O");
        recv(o, "a");
        recv(o, "b");
        EXPECT_TRUE(o->sendMessage(c.op));
        EXPECT_EQ(take(), c.heard);
    }
}

TEST_F(MessagesTest, AFailingReceiverEndsOnlyItsOwnCall) {
    Object* o = world.createObject("O");
    recv(o, "a");
    // Neither receiver has a relay, so both calls fail. The line from b shows that the error in a
    // did not stop the delivery.
    recv(o, "b");
    LogCapture log;
    EXPECT_TRUE(o->sendMessage("Boom"));
    EXPECT_EQ(take(), "a.Boom() b.Boom()");
    // Two entries with the same text, one for each failing call, so this error is not limited to
    // one report. The text gives the type and the object, not the label.
    EXPECT_EQ(log.count("Boom of MsRecv on 'O' ended: null reference"), 2);
}

TEST_F(MessagesTest, NamesAreInternedOnce) {
    // Names already interned in this process are part of the count, so only the growth is checked.
    // The probe name must not have been used before, or the count would not rise by one.
    const size_t before = opCount();
    // A literal, a std::string and a std::string_view must all lead to the same id.
    Op a("MsInternProbe");
    Op b(std::string("MsInternProbe"));
    Op c(std::string_view("MsInternProbe"));
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.id, c.id);
    EXPECT_EQ(opCount(), before + 1);
    EXPECT_EQ(opName(a.id), "MsInternProbe");
}

}  // namespace
}  // namespace pf

// The JSON mapper: declaration order at every depth, no white space, defaults for missing fields, unknown
// fields ignored, wrong types refused by field name with nothing changed, round trips.
#include "platform/net/json_mapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

// Field names declared against the alphabet, so a sorted writer would show.
struct MapInner {
    PF_RECORD(MapInner)
    std::string yankee = "y";
    int xray = 2;
    static void reflect(RecordBuilder<MapInner>& r) { r.PF_FIELD(yankee).PF_FIELD(xray); }
};

struct MapOuter {
    PF_RECORD(MapOuter)
    int zulu = 1;
    std::string alpha = "a";
    MapInner mike;
    std::vector<MapInner> bravo;
    float ratio = 0.25f;
    bool on = true;
    static void reflect(RecordBuilder<MapOuter>& r) {
        r.PF_FIELD(zulu).PF_FIELD(alpha).PF_FIELD(mike).PF_FIELD(bravo).PF_FIELD(ratio).PF_FIELD(on);
    }
};

// The shape of the game's list cache.
struct MapGame {
    PF_RECORD(MapGame)
    std::string key;
    std::string value;
    static void reflect(RecordBuilder<MapGame>& r) { r.PF_FIELD(key).PF_FIELD(value); }
};
struct MapGames {
    PF_RECORD(MapGames)
    std::vector<MapGame> games;
    static void reflect(RecordBuilder<MapGames>& r) { r.PF_FIELD(games); }
};

class MapPart : public Component {
    PF_COMPONENT(MapPart)
  public:
    static void reflect(TypeBuilder<MapPart>& t) { t.PF_FIELD(speed).PF_FIELD(label).PF_FIELD(offset); }
    float speed = 3;  // m/s
    std::string label = "part";
    Vec3 offset{0, 1, 0};  // metres
};

TEST(JsonMapper, WritesDeclarationOrderWithoutWhiteSpace) {
    MapOuter o;
    o.bravo = {MapInner{}, MapInner{"b", -4}};
    EXPECT_EQ(toJson(o),
              R"({"zulu":1,"alpha":"a","mike":{"yankee":"y","xray":2},"bravo":[{"yankee":"y","xray":2},)"
              R"({"yankee":"b","xray":-4}],"ratio":0.25,"on":true})");

    MapGames g;
    g.games = {{"k", "v"}};
    EXPECT_EQ(toJson(g), R"({"games":[{"key":"k","value":"v"}]})");
    EXPECT_EQ(toJson(std::vector<MapInner>{{"q", 1}}), R"([{"yankee":"q","xray":1}])");
    EXPECT_EQ(toJson(std::vector<MapInner>{}), "[]");
}

TEST(JsonMapper, StringsAreEscapedAndBadUtf8IsReplaced) {
    MapInner i;
    i.yankee = "say \"hi\"\n\t\\ ok";
    EXPECT_EQ(toJson(i), R"({"yankee":"say \"hi\"\n\t\\ ok","xray":2})");
    i.yankee = "bad \xff byte";
    EXPECT_EQ(toJson(i), "{\"yankee\":\"bad \xef\xbf\xbd byte\",\"xray\":2}");
}

TEST(JsonMapper, MissingFieldsKeepDefaultsAndUnknownFieldsAreIgnored) {
    MapOuter o;
    ASSERT_TRUE(fromJson("{}", o));
    EXPECT_EQ(toJson(o), toJson(MapOuter{}));

    MapOuter p;
    ASSERT_TRUE(fromJson(
        R"({"alpha":"b","extra":[1,2],"mike":{"xray":7,"new":{}},"bravo":[{"yankee":"n","more":1}]})", p));
    EXPECT_EQ(p.zulu, 1);
    EXPECT_EQ(p.alpha, "b");
    EXPECT_EQ(p.mike.yankee, "y");
    EXPECT_EQ(p.mike.xray, 7);
    ASSERT_EQ(p.bravo.size(), 1u);
    EXPECT_EQ(p.bravo[0].yankee, "n");
    EXPECT_EQ(p.bravo[0].xray, 2);  // the element's own default

    MapGames g;
    ASSERT_TRUE(fromJson(R"({"games":[{"key":"k"},{"value":"v","icon":"x.png"}]})", g));
    ASSERT_EQ(g.games.size(), 2u);
    EXPECT_EQ(g.games[0].value, "");
    EXPECT_EQ(g.games[1].key, "");
    EXPECT_EQ(g.games[1].value, "v");
}

TEST(JsonMapper, WrongTypesAreRefusedByFieldNameAndChangeNothing) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"zulu":9,"alpha":5})", "alpha: expected a string, got an integer"},
        {R"({"zulu":"one"})", "zulu: expected an integer"},
        {R"({"zulu":1.5})", "zulu: expected an integer"},
        {R"({"on":1})", "on: expected a bool"},
        {R"({"ratio":"fast"})", "ratio: expected a number"},
        {R"({"mike":{"xray":"2"}})", "mike: xray: expected an integer"},
        {R"({"mike":[]})", "mike: expected a MapInner record"},
        {R"({"bravo":[{"xray":1},{"yankee":3}]})", "bravo: [1]: yankee: expected a string"},
        {R"({"bravo":{}})", "bravo: expected an array"},
        {R"([1])", "expected an object"},
        {R"({"zulu":1)", "not valid JSON"},
        {"", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MapOuter o;
        o.alpha = "kept";
        std::string error;
        LogCapture log;
        EXPECT_FALSE(fromJson(c.text, o, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(log.contains(LogLevel::Warning, "JSON for MapOuter refused"));
        EXPECT_EQ(o.zulu, 1);
        EXPECT_EQ(o.alpha, "kept");
    }
    std::vector<MapInner> list{{"old", 0}};
    std::string error;
    EXPECT_FALSE(fromJson(R"([{"xray":1},{"xray":"x"}])", list, &error));
    EXPECT_NE(error.find("[1]: xray"), std::string::npos) << error;
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(fromJson(R"({"xray":1})", list, &error));
    EXPECT_NE(error.find("expected an array"), std::string::npos) << error;
}

TEST(JsonMapper, RoundTrips) {
    MapOuter o;
    o.zulu = -123456;
    o.alpha = "ünïcode \"q\" \\ /";
    o.mike = {"m", 0};
    o.bravo = {{"", -1}, {"two", 2}, {"three", 3}};
    o.ratio = -1.5f;
    o.on = false;
    std::string text = toJson(o);
    MapOuter back;
    ASSERT_TRUE(fromJson(text, back));
    EXPECT_EQ(back.zulu, o.zulu);
    EXPECT_EQ(back.alpha, o.alpha);
    EXPECT_EQ(back.mike.yankee, "m");
    ASSERT_EQ(back.bravo.size(), 3u);
    EXPECT_EQ(back.bravo[2].yankee, "three");
    EXPECT_EQ(back.ratio, -1.5f);
    EXPECT_FALSE(back.on);
    EXPECT_EQ(toJson(back), text);

    std::vector<MapInner> list;
    ASSERT_TRUE(fromJson(toJson(o.bravo), list));
    EXPECT_EQ(toJson(list), toJson(o.bravo));
}

TEST(JsonMapper, ComponentsUseTheirRegistration) {
    World world;
    auto* part = world.createObject("o")->addComponent<MapPart>();
    EXPECT_EQ(toJson(*part), R"({"speed":3.0,"label":"part","offset":[0.0,1.0,0.0]})");

    ASSERT_TRUE(fromJson(R"({"label":"wheel","unknown":1})", *part));
    EXPECT_EQ(part->label, "wheel");
    EXPECT_EQ(part->speed, 3);

    std::string error;
    EXPECT_FALSE(fromJson(R"({"speed":8,"label":"tyre","offset":"up"})", *part, &error));
    EXPECT_NE(error.find("offset"), std::string::npos) << error;
    // Fields read before the refused one are back to what they were.
    EXPECT_EQ(part->speed, 3);
    EXPECT_EQ(part->label, "wheel");
    EXPECT_EQ(part->offset, Vec3(0, 1, 0));
}

}  // namespace
}  // namespace pf

// The player's movie pair names the root movie outside any action, the
// action's movie during one, and never a movie that has gone.
#include <gtest/gtest.h>

#include <memory>

#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "movie/display/StageView.h"
#include "runtime/context/CurrentMovieScope.h"

namespace {

struct Stage {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  ~Stage() {
    stage.reset();
    delete player;
  }
  MovieInstance* movie(int32_t level) { return MovieInstance::createMovie(stage.get(), player, level); }
  void expectPair(const MovieInstance* current, const MovieInstance* code) {
    EXPECT_EQ(player->currentMovie(), current);
    EXPECT_EQ(player->codeMovie(), code);
  }
};

TEST(PlayerMovieScope, TheRootMovieIsThePairOutsideActions) {
  Stage s;
  ASSERT_NE(s.player, nullptr);
  s.expectPair(nullptr, nullptr);
  MovieInstance* root = s.movie(0);
  ASSERT_NE(root, nullptr);
  s.expectPair(root, root);
  // Another level does not take the pair.
  MovieInstance* level1 = s.movie(1);
  ASSERT_NE(level1, nullptr);
  s.expectPair(root, root);
  {
    CurrentMovieScope scope(*s.player, level1);
    s.expectPair(level1, level1);
  }
  s.expectPair(root, root);
  delete level1;
  delete root;
  s.expectPair(nullptr, nullptr);
}

// A movie that goes while guards are active is taken out of what they
// saved: the pair never comes back naming it. A root movie made meanwhile
// is the pair once those guards end.
TEST(PlayerMovieScope, GuardsNeverPutBackAMovieThatWent) {
  Stage s;
  MovieInstance* root = s.movie(0);
  MovieInstance* level1 = s.movie(1);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(level1, nullptr);
  {
    CurrentMovieScope outer(*s.player, level1);
    {
      CurrentMovieScope inner(*s.player, root);
      delete root;
      s.expectPair(nullptr, nullptr);
    }
    s.expectPair(level1, level1);
    MovieInstance* newRoot = s.movie(0);
    ASSERT_NE(newRoot, nullptr);
    s.expectPair(level1, level1);
    root = newRoot;
  }
  s.expectPair(root, root);
  {
    CurrentMovieScope scope(*s.player, root);
    delete level1;
    s.expectPair(root, root);
  }
  s.expectPair(root, root);
  delete root;
  s.expectPair(nullptr, nullptr);
}

}  // namespace

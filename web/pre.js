// The page's side of the game, run before it starts.

// The saved state's folder, kept in the browser's store (IndexedDB): read in before the game starts, written back
// after each commit. When the store cannot be had, the game goes on and says so in its log.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  if (Module.mark) Module.mark('preRun');
  FS.mkdir('/data');
  var problem = function (what, e) { Module.storageProblem = what + ': ' + ((e && e.message) || e); };
  if (!window.indexedDB) return problem('no browser store', 'this browser has no IndexedDB');
  try {
    FS.mount(IDBFS, {}, '/data');
  } catch (e) {
    return problem('cannot open the browser store', e);
  }
  addRunDependency('saved-state');
  try {
    FS.syncfs(true, function (err) {
      if (err) problem('cannot read the browser store', err);
      if (Module.mark) Module.mark('savedState');
      removeRunDependency('saved-state');
    });
  } catch (e) {
    problem('cannot read the browser store', e);
    removeRunDependency('saved-state');
  }
});

// Copies of the saved state to the browser's store: how many have ended, and whether one is under way.
Module.savedStateCopies = 0;
Module.copyingSavedState = false;
Module.savedStateRequests = 0;
Module.persistSavedState = function () {
  Module.savedStateRequests++;
  Module.copyingSavedState = true;
  var done = function (err) {
    Module.copyingSavedState = false;
    Module.savedStateCopies++;
    Module.ccall('qv_web_persisted', null, ['number', 'string'],
                 [err ? 0 : 1, err ? String(err.message || err) : '']);
  };
  try {
    FS.syncfs(false, done);
  } catch (e) {
    done(e);
  }
};

Module.firstPicture = Module.firstPicture || function () {};
Module.showProblem = Module.showProblem || function (why) { console.error(why); };

// The saved state as the game holds it (one JSON object).
Module.savedState = function () { return JSON.parse(Module.ccall('qv_web_saved_state', 'string', [], [])); };
// The UI object a tap at (x, y) of the 1280x720 reference reaches: its path, or '' for none.
Module.objectAt = function (x, y) { return Module.ccall('qv_web_object_at', 'string', ['number', 'number'], [x, y]); };
// The game's clock: simulated seconds since the run started.
Module.clock = function () { return Module.ccall('qv_web_clock', 'number', [], []); };
// The session's inputs as a play script (the address said ?record=true), closed as a finished run's; recording stops.
Module.recording = function () { return Module.ccall('qv_web_recording', 'string', [], []); };
// Runs play-script lines ({"at":S,"call":"Main_Menu.Select_Level","arg":15}, one a line) as their time comes;
// answers '' or why they were refused.
Module.play = function (lines) { return Module.ccall('qv_web_play', 'string', ['string'], [lines]); };

from morvane.cli import main

raise SystemExit(main())

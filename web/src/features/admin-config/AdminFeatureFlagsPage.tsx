import { titledPage } from '@/components/TitledPage';

export default titledPage('业务开关');
